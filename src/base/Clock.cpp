/*
 * Reads the system's wall clock and sleeps by blocking the calling thread, through one stateless
 * object built on first use.
 */
#include "Clock.h"

#include <thread>

namespace glintwell {
namespace {

class SystemClock final : public Clock {
public:
    TimePoint Now() override { return std::chrono::system_clock::now(); }
    void SleepFor(std::chrono::milliseconds duration) override {
        std::this_thread::sleep_for(duration);
    }
};

} // namespace

Clock& Clock::System() {
    static SystemClock clock;
    return clock;
}

} // namespace glintwell
