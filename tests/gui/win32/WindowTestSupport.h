#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Clock.h"

namespace glintwell::test {

// Runs the window's messages through the dialog manager, as the program's modal loop does,
// until `done` holds; false if it still does not after a bounded number of rounds. Waits
// only for the next message, never for a fixed time.
bool PumpUntil(HWND dialog, const std::function<bool()>& done, int rounds = 2400);

// Runs the messages that are waiting now.
void PumpPending(HWND dialog);

// Posts a key press to the focused window (or `target`) and lets the dialog manager see it.
void PressKey(HWND dialog, UINT key, HWND target = nullptr);

// Types `text` into `target`, one character message per character.
void TypeText(HWND dialog, HWND target, const std::string& text);

// Runs `work` inside the next modal loop started on this thread (the About box's, say):
// posts it to a helper window whose message that loop dispatches.
void RunInNextModalLoop(std::function<void()> work);

std::string WindowText(HWND window);
RECT RectInParent(HWND window);

// The test program's own settings key below HKEY_CURRENT_USER.
std::string SettingsKey();
void DeleteSettings();
void StoreSourceFile(const std::string& path);
std::string StoredSourceFile(); // "<missing>" when there is no value

// A clock that only pretends to sleep.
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
    TimePoint now_ = std::chrono::system_clock::from_time_t(1780000000);
    std::vector<std::chrono::milliseconds> sleeps_;
};

} // namespace glintwell::test
