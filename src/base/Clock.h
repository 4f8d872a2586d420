#pragma once

#include <chrono>

namespace glintwell {

// Where the program waits or asks for the time. Tests hand in a clock that only
// pretends to sleep, so nothing in them waits for real.
class Clock {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint Now() = 0;
    virtual void SleepFor(std::chrono::milliseconds duration) = 0;

    // The real clock, shared by the whole process.
    static Clock& System();
};

} // namespace glintwell
