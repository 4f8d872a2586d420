#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include "Clock.h"

namespace glintwell::test {

// A clock that only pretends to sleep: the time moves on by what was asked. Safe to share
// between a window's thread and the Load job's worker thread.
class ThreadSafeFakeClock final : public Clock {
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
    TimePoint now_{std::chrono::seconds(1783170309)}; // 2026-07-04 13:05:09 UTC
    std::vector<std::chrono::milliseconds> sleeps_;
};

} // namespace glintwell::test
