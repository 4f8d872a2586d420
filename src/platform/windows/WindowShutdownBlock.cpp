/*
 * Marks a window as busy, keeps the system awake and registers a shutdown reason until released;
 * Hold changes nothing when already held, and destruction releases.
 */
#include "WindowShutdownBlock.h"

#include "ProcessText.h"

namespace glintwell::platform {

WindowShutdownBlock::WindowShutdownBlock(HWND window) : window_(window) {}

WindowShutdownBlock::~WindowShutdownBlock() {
    Release();
}

bool WindowShutdownBlock::Hold() {
    if (held_)
        return true;
    held_ = true;
    // No sleep either while held: the thread's execution state, reset on Release.
    awake_ = ::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;
    reasonShown_ = window_ != nullptr &&
                   ::ShutdownBlockReasonCreate(window_, WideFromProcessText(kReason).c_str());
    return true;
}

void WindowShutdownBlock::Release() {
    // The window may already be destroyed by now, and the reason can only be withdrawn from a live
    // one.
    if (reasonShown_ && window_ != nullptr && ::IsWindow(window_))
        ::ShutdownBlockReasonDestroy(window_);
    // ES_CONTINUOUS alone clears the earlier sleep requirement.
    if (awake_)
        ::SetThreadExecutionState(ES_CONTINUOUS);
    awake_ = false;
    reasonShown_ = false;
    held_ = false;
}

} // namespace glintwell::platform
