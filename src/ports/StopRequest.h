#pragma once

// A request to stop a running writer job at its next safe point. Any thread may ask; the job
// looks at it between its steps. Two kinds:
// - a stop (Ctrl+C, the window's own stop): before the erase, or after the block being
//   written;
// - the program is being ended (the session ends, the terminal closed, `kill`): before the
//   erase the job stops as for a stop; once the erase has begun it writes the whole picture
//   and ends after it, since nobody is left to load a picture into a writer left half-written.

#include <atomic>

namespace glintwell {

class StopRequest {
public:
    // Asks the job to stop. Safe from any thread; only sets a lock-free flag.
    void Request() noexcept { requested_.store(true, std::memory_order_relaxed); }
    // Asks the job to end as the program is being ended. Safe from any thread.
    void RequestEnd() noexcept { ending_.store(true, std::memory_order_relaxed); }
    // Either kind: nothing more is to be started (no erase, no decode).
    bool Requested() const noexcept {
        return requested_.load(std::memory_order_relaxed) || EndRequested();
    }
    // A stop that does not wait for the picture: the writing ends after the block under way.
    bool StopsWriting() const noexcept { return requested_.load(std::memory_order_relaxed); }
    bool EndRequested() const noexcept { return ending_.load(std::memory_order_relaxed); }
    // For the next job.
    void Clear() noexcept {
        requested_.store(false, std::memory_order_relaxed);
        ending_.store(false, std::memory_order_relaxed);
    }

private:
    std::atomic<bool> requested_{false};
    std::atomic<bool> ending_{false};
    static_assert(std::atomic<bool>::is_always_lock_free);
};

} // namespace glintwell
