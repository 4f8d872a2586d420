#pragma once

// Holding off shutdown, logoff and sleep on Windows while a window writes to the writer: the
// window answers WM_QUERYENDSESSION with FALSE while held, and the system shows the reason
// beside it (ShutdownBlockReasonCreate) on the screen that lists what keeps Windows from
// shutting down; the thread's execution state keeps the system from sleeping. Used on the window's own thread, which is the only one the reason may be set from.

#include <windows.h>

#include "ShutdownHoldOff.h"

namespace glintwell::platform {

class WindowShutdownBlock final : public ShutdownHoldOff {
public:
    explicit WindowShutdownBlock(HWND window);
    ~WindowShutdownBlock() override;
    WindowShutdownBlock(const WindowShutdownBlock&) = delete;
    WindowShutdownBlock& operator=(const WindowShutdownBlock&) = delete;

    // Always holds: the window's answer alone keeps the session from ending; the reason is
    // shown where the system offers it.
    bool Hold() override;
    void Release() override;
    bool IsHeld() const override { return held_; }

    // The window's answer to WM_QUERYENDSESSION: FALSE (the session may not end) while held.
    BOOL QueryEndSessionAnswer() const { return held_ ? FALSE : TRUE; }
    // Whether the system took the reason (it may not offer it).
    bool ReasonShown() const { return reasonShown_; }

private:
    HWND window_;
    bool held_ = false;
    bool reasonShown_ = false;
    bool awake_ = false;
};

} // namespace glintwell::platform
