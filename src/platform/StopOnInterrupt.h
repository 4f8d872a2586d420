#pragma once

// While an object of this class lives, the ways a terminal user ends a program ask the
// running writer job to stop at its next safe point instead: Ctrl+C and SIGTERM on Linux,
// Ctrl+C, Ctrl+Break and closing the console window on Windows. The first one asks the
// job to stop and says so on stderr; a second Ctrl+C ends the program at once, as usual.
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
