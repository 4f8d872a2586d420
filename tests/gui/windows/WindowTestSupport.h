#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Clock.h"
#include "ThreadSafeFakeClock.h"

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
// The remembered file name as the registry keeps it, a UTF-16 string value, given and
// read here in UTF-8 (the test program's code page, as the window's).
void StoreSourceFile(const std::string& path);
std::string StoredSourceFile(); // "<missing>" when there is no value

using FakeClock = ThreadSafeFakeClock;

} // namespace glintwell::test
