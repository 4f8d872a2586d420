// The signals that end a program, as requests to the running writer job: blocked in every
// thread and taken by one thread of their own with sigwait, so no code at all runs in a
// signal handler.
// - SIGINT (Ctrl+C): a stop at the next safe point; a second one ends the program at once.
// - SIGTERM, SIGHUP (the terminal closed, the session ends) and SIGQUIT: the program is being
//   ended. Before the erase the job stops; once it has begun the picture is written whole and
//   the program ends after it. More of them change nothing.
// A write to a terminal or pipe that has gone fails (EPIPE) instead of ending the program
// with SIGPIPE, so that a closed terminal cannot cut the writing short either.

#include "StopOnInterrupt.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

namespace glintwell::platform {
namespace {

const char* SignalName(int signal) {
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGQUIT:
        return "SIGQUIT";
    default:
        return "a signal";
    }
}

} // namespace

struct StopOnInterrupt::Impl {
    explicit Impl(StopRequest& request) : stop(request) {
        sigemptyset(&signals);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            sigaddset(&signals, signal);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &previousPipe);
        // Threads started from here on (the waiting one included) have them blocked too.
        pthread_sigmask(SIG_BLOCK, &signals, &previous);
        waiter = std::thread([this] { Wait(); });
    }

    ~Impl() {
        done.store(true);
        pthread_kill(waiter.native_handle(), SIGTERM);
        waiter.join();
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        sigaction(SIGPIPE, &previousPipe, nullptr);
    }

    void Wait() {
        bool interrupted = false;
        bool ending = false;
        for (;;) {
            int signal = 0;
            if (sigwait(&signals, &signal) != 0)
                continue;
            if (done.load())
                return;
            if (signal != SIGINT) {
                if (ending)
                    continue;
                ending = true;
                stop.RequestEnd();
                std::fprintf(stderr,
                             "\nEnding on %s: before the erase the job stops; once the erase "
                             "has begun, the whole picture is written first.\n",
                             SignalName(signal));
                std::fflush(stderr);
                continue;
            }
            if (!interrupted) {
                interrupted = true;
                stop.Request();
                std::fputs("\nStopping at the next safe point: after the block being written, "
                           "or before the erase. Press Ctrl+C again to quit at once.\n",
                           stderr);
                std::fflush(stderr);
                continue;
            }
            // A second Ctrl+C: what the signal does by default, which ends the program.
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
    struct sigaction previousPipe {};
    std::atomic<bool> done{false};
    std::thread waiter;
};

StopOnInterrupt::StopOnInterrupt(StopRequest& stop) : impl_(std::make_unique<Impl>(stop)) {}

StopOnInterrupt::~StopOnInterrupt() = default;

} // namespace glintwell::platform
