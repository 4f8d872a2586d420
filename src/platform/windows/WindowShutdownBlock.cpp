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
    reasonShown_ = window_ != nullptr &&
                   ::ShutdownBlockReasonCreate(window_, WideFromProcessText(kReason).c_str());
    return true;
}

void WindowShutdownBlock::Release() {
    if (reasonShown_ && window_ != nullptr && ::IsWindow(window_))
        ::ShutdownBlockReasonDestroy(window_);
    reasonShown_ = false;
    held_ = false;
}

} // namespace glintwell::platform
