// The command-line tool's hold on shutdown and sleep on Windows. A console program has no
// window to refuse the session's end with, so while held:
// - the thread's execution state keeps the system from sleeping (ES_SYSTEM_REQUIRED);
// - the program is among the last the system ends (the lowest shutdown level of programs);
// - a logoff or shutdown that comes anyway waits in the console's control handler until the
//   picture is written, for as long as Windows lets it.
// Everything is let go on Release and at the hold's end.
#include "ConsoleShutdownHoldOff.h"

#include <windows.h>

#include <atomic>

namespace glintwell::platform {
namespace {

constexpr DWORD kLastShutdownLevel = 0x100; // the lowest level for programs: ended last
// Longer than Windows waits for a console program at shutdown: it ends the process first.
constexpr DWORD kLongestWait = 60'000;

std::atomic<HANDLE> g_released{nullptr}; // set while not held

BOOL WINAPI OnSessionEnd(DWORD event) {
    const HANDLE released = g_released.load();
    if (released == nullptr || (event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT))
        return FALSE; // the other handlers (Ctrl+C as a stop) take it
    if (::WaitForSingleObject(released, 0) == WAIT_OBJECT_0)
        return FALSE;
    ::WaitForSingleObject(released, kLongestWait);
    return TRUE;
}

class ConsoleShutdownHoldOff final : public ShutdownHoldOff {
public:
    ~ConsoleShutdownHoldOff() override {
        Release();
        if (handler_)
            ::SetConsoleCtrlHandler(OnSessionEnd, FALSE);
        if (released_ != nullptr) {
            g_released.store(nullptr);
            ::CloseHandle(released_);
        }
    }

    bool Hold() override {
        if (held_)
            return true;
        if (released_ == nullptr) {
            released_ = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
            if (released_ != nullptr) {
                g_released.store(released_);
                handler_ = ::SetConsoleCtrlHandler(OnSessionEnd, TRUE) != FALSE;
            }
        }
        if (released_ != nullptr)
            ::ResetEvent(released_);
        awake_ = ::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;
        levelSet_ = ::GetProcessShutdownParameters(&level_, &flags_) != FALSE &&
                    ::SetProcessShutdownParameters(kLastShutdownLevel, flags_) != FALSE;
        held_ = true;
        return awake_ || levelSet_ || handler_;
    }

    void Release() override {
        if (!held_)
            return;
        if (awake_)
            ::SetThreadExecutionState(ES_CONTINUOUS);
        if (levelSet_)
            ::SetProcessShutdownParameters(level_, flags_);
        if (released_ != nullptr)
            ::SetEvent(released_);
        awake_ = false;
        levelSet_ = false;
        held_ = false;
    }

    bool IsHeld() const override { return held_; }

private:
    bool held_ = false;
    bool awake_ = false;
    bool levelSet_ = false;
    bool handler_ = false;
    DWORD level_ = 0;
    DWORD flags_ = 0;
    HANDLE released_ = nullptr;
};

} // namespace

std::unique_ptr<ShutdownHoldOff> NewConsoleShutdownHoldOff() {
    return std::make_unique<ConsoleShutdownHoldOff>();
}

} // namespace glintwell::platform
