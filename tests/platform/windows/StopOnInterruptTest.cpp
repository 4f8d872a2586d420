// Ctrl+C on the console while a writer job runs: a stop request, not the end of the program.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <thread>

#include "StopOnInterrupt.h"
#include "StopRequest.h"

namespace glintwell {
namespace {

bool WaitFor(const StopRequest& stop) {
    // The console runs its handlers on a thread of its own; wait for it without sleeping.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stop.Requested() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    return stop.Requested();
}

TEST(StopOnInterruptTest, CtrlCAndCtrlBreakAskTheJobToStop) {
    // A console of the test's own, so that the events reach this process only.
    ::FreeConsole();
    if (!::AllocConsole())
        GTEST_SKIP() << "no console could be made (error " << ::GetLastError() << ")";
    for (const DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT}) {
        StopRequest stop;
        const platform::StopOnInterrupt watch(stop);
        if (!::GenerateConsoleCtrlEvent(event, 0))
            GTEST_SKIP() << "this console cannot send Ctrl+C (error " << ::GetLastError() << ")";
        EXPECT_TRUE(WaitFor(stop)) << "event " << event;
    }
}

} // namespace
} // namespace glintwell
