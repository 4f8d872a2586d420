#pragma once

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include <QString>

#include "Clock.h"

namespace glintwell::test {

// The temporary home folder the tests run in (set once by main).
void SetTemporaryHome(const QString& path);
QString TemporaryHome();

inline void UseUtc() {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
}

// A clock that only pretends to sleep: the time moves on by what was asked. The Load job
// uses it on its own thread.
class FakeClock final : public Clock {
public:
    TimePoint Now() override {
        const std::lock_guard<std::mutex> lock(mutex_);
        return now_;
    }
    void SleepFor(std::chrono::milliseconds duration) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        now_ += duration;
        sleeps_.push_back(duration);
    }
    std::vector<std::chrono::milliseconds> Sleeps() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return sleeps_;
    }

private:
    mutable std::mutex mutex_;
    TimePoint now_{std::chrono::seconds(1783170309)};
    std::vector<std::chrono::milliseconds> sleeps_;
};

} // namespace glintwell::test
