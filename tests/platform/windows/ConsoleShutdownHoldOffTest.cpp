// The command-line tool's hold on shutdown and sleep: while held the system may not sleep and
// the program is among the last ones ended; released, both are as they were.
#include <gtest/gtest.h>

#include <windows.h>

#include "ConsoleShutdownHoldOff.h"

namespace glintwell::platform {
namespace {

struct ShutdownOrder {
    DWORD level = 0;
    DWORD flags = 0;
};

ShutdownOrder CurrentOrder() {
    ShutdownOrder order;
    ::GetProcessShutdownParameters(&order.level, &order.flags);
    return order;
}

TEST(ConsoleShutdownHoldOff, HoldsOffSleepAndComesLastUntilReleased) {
    ::SetThreadExecutionState(ES_CONTINUOUS); // as a program starts
    const ShutdownOrder before = CurrentOrder();
    {
        const auto holdOff = NewConsoleShutdownHoldOff();
        EXPECT_TRUE(holdOff->Hold());
        EXPECT_TRUE(holdOff->IsHeld());
        // Each call answers with the state before it; the second puts back the first's.
        const EXECUTION_STATE held = ::SetThreadExecutionState(ES_CONTINUOUS);
        ::SetThreadExecutionState(held);
        EXPECT_EQ(held, static_cast<EXECUTION_STATE>(ES_CONTINUOUS | ES_SYSTEM_REQUIRED));
        EXPECT_EQ(CurrentOrder().level, 0x100u);

        holdOff->Release();
        EXPECT_FALSE(holdOff->IsHeld());
        EXPECT_EQ(::SetThreadExecutionState(ES_CONTINUOUS),
                  static_cast<EXECUTION_STATE>(ES_CONTINUOUS));
        EXPECT_EQ(CurrentOrder().level, before.level);

        holdOff->Hold(); // let go at its end
    }
    EXPECT_EQ(::SetThreadExecutionState(ES_CONTINUOUS),
              static_cast<EXECUTION_STATE>(ES_CONTINUOUS));
    EXPECT_EQ(CurrentOrder().level, before.level);
}

} // namespace
} // namespace glintwell::platform
