// The signals that end a program, while a writer job runs: a request to the job, not the end
// of the program.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include "StopOnInterrupt.h"
#include "StopRequest.h"

namespace glintwell {
namespace {

bool Blocked(int signal) {
    sigset_t now;
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    return sigismember(&now, signal) == 1;
}

class StopOnInterruptTest : public ::testing::TestWithParam<int> {};

TEST_P(StopOnInterruptTest, TheSignalAsksTheJobToStopAndTheUsualHandlingComesBack) {
    const int signal = GetParam();
    ASSERT_FALSE(Blocked(signal));
    StopRequest stop;
    {
        const platform::StopOnInterrupt watch(stop);
        EXPECT_TRUE(Blocked(signal));
        ASSERT_EQ(::kill(::getpid(), signal), 0);
        // The signal is taken by the watch's own thread; wait for it without sleeping.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!stop.Requested() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_TRUE(stop.Requested());
        // Ctrl+C stops the writing after the block under way; the others let the picture be
        // written whole first.
        EXPECT_EQ(stop.StopsWriting(), signal == SIGINT);
        EXPECT_EQ(stop.EndRequested(), signal != SIGINT);
    }
    EXPECT_FALSE(Blocked(signal));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopOnInterruptTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT));

} // namespace
} // namespace glintwell
