// SIGINT and SIGTERM as a stop request: both are blocked in every thread and taken by one
// thread of their own with sigwait, so no code at all runs in a signal handler.

#include "StopOnInterrupt.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

namespace glintwell::platform {

struct StopOnInterrupt::Impl {
    explicit Impl(StopRequest& request) : stop(request) {
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        // Threads started from here on (the waiting one included) have them blocked too.
        pthread_sigmask(SIG_BLOCK, &signals, &previous);
        waiter = std::thread([this] { Wait(); });
    }

    ~Impl() {
        done.store(true);
        pthread_kill(waiter.native_handle(), SIGTERM);
        waiter.join();
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

    void Wait() {
        bool asked = false;
        for (;;) {
            int signal = 0;
            if (sigwait(&signals, &signal) != 0)
                continue;
            if (done.load())
                return;
            if (!asked) {
                asked = true;
                stop.Request();
                std::fputs("\nStopping at the next safe point: after the block being written, "
                           "or before the erase. Press Ctrl+C again to quit at once.\n",
                           stderr);
                std::fflush(stderr);
                continue;
            }
            // A second one: what the signal does by default, which ends the program.
            std::signal(signal, SIG_DFL);
            sigset_t one;
            sigemptyset(&one);
            sigaddset(&one, signal);
            pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
            std::raise(signal);
        }
    }

    StopRequest& stop;
    sigset_t signals{};
    sigset_t previous{};
    std::atomic<bool> done{false};
    std::thread waiter;
};

StopOnInterrupt::StopOnInterrupt(StopRequest& stop) : impl_(std::make_unique<Impl>(stop)) {}

StopOnInterrupt::~StopOnInterrupt() = default;

} // namespace glintwell::platform
