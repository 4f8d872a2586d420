// Ctrl+C and Ctrl+Break as a stop request, and closing the console, logging off and shutting
// down as the program being ended (the job stops before the erase, or writes the whole
// picture once it has begun), through the console's control handler, which Windows runs on a
// thread of its own. For those three the handler waits (up to the few seconds Windows
// allows) until the job has ended, because the process ends as soon as the handler returns.

#include "StopOnInterrupt.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

namespace glintwell::platform {
namespace {

std::atomic<StopRequest*> g_stop{nullptr};
std::atomic<bool> g_asked{false};
HANDLE g_ended = nullptr; // set when the job has ended

BOOL WINAPI OnConsoleControl(DWORD event) {
    StopRequest* stop = g_stop.load();
    if (stop == nullptr)
        return FALSE;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        if (g_asked.exchange(true))
            return FALSE; // the second one ends the program, as usual
        stop->Request();
        std::fputs("\nStopping at the next safe point: after the block being written, or "
                   "before the erase. Press Ctrl+C again to quit at once.\n",
                   stderr);
        std::fflush(stderr);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        stop->RequestEnd();
        // Windows ends the process when this returns, and at the latest after 5 seconds.
        ::WaitForSingleObject(g_ended, 4500);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

struct StopOnInterrupt::Impl {};

StopOnInterrupt::StopOnInterrupt(StopRequest& stop) : impl_(std::make_unique<Impl>()) {
    if (g_ended == nullptr)
        g_ended = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    else
        ::ResetEvent(g_ended);
    g_asked.store(false);
    g_stop.store(&stop);
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

StopOnInterrupt::~StopOnInterrupt() {
    if (g_ended != nullptr)
        ::SetEvent(g_ended);
    ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    g_stop.store(nullptr);
}

} // namespace glintwell::platform
