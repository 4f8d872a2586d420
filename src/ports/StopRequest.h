#pragma once

// A request to stop a running writer job at its next safe point (before the erase, or after
// the block being written). Any thread may ask; the job looks at it between its steps.

#include <atomic>

namespace glintwell {

class StopRequest {
public:
    // Asks the job to stop. Safe from any thread; only sets a lock-free flag.
    void Request() noexcept { requested_.store(true, std::memory_order_relaxed); }
    bool Requested() const noexcept { return requested_.load(std::memory_order_relaxed); }
    // For the next job.
    void Clear() noexcept { requested_.store(false, std::memory_order_relaxed); }

private:
    std::atomic<bool> requested_{false};
    static_assert(std::atomic<bool>::is_always_lock_free);
};

} // namespace glintwell
