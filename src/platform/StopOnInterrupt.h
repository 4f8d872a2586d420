#pragma once

// While an object of this class lives, the ways a program is ended become requests to the
// running writer job instead (see StopRequest):
// - a stop at its next safe point: Ctrl+C (and Ctrl+Break on Windows); the first says so on
//   stderr, a second Ctrl+C ends the program at once, as usual;
// - the program being ended: SIGTERM, SIGHUP (the terminal closed, the session ends) and
//   SIGQUIT on Linux; closing the console window, logging off and shutting down on Windows.
//   Before the erase the job stops with nothing erased; once the erase has begun it writes the
//   whole picture, and the program ends after it.
// Make it before any other thread of the program is started, so that no thread takes the
// signals in its place.

#include <memory>

#include "StopRequest.h"

namespace glintwell::platform {

class StopOnInterrupt {
public:
    // `stop` belongs to the caller and outlives this object.
    explicit StopOnInterrupt(StopRequest& stop);
    // The job has ended: the usual handling of the signals comes back.
    ~StopOnInterrupt();
    StopOnInterrupt(const StopOnInterrupt&) = delete;
    StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace glintwell::platform
