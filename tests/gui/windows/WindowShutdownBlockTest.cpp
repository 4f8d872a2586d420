// The Windows window's hold on shutdown and logoff: its answer to WM_QUERYENDSESSION and
// the reason the system shows beside it.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "WindowShutdownBlock.h"

namespace glintwell::platform {
namespace {

// The reason the system shows for `window`, or nothing (Wine has no such query).
std::optional<std::wstring> ShownReason(HWND window) {
    using Query = BOOL(WINAPI*)(HWND, LPWSTR, DWORD*);
    const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "ShutdownBlockReasonQuery")));
    if (query == nullptr)
        return std::nullopt;
    wchar_t reason[128] = {};
    DWORD length = 128;
    if (!query(window, reason, &length))
        return std::wstring();
    return std::wstring(reason);
}

// The window's hold on shutdown and logoff: its answer and the reason the system shows.
TEST(WindowShutdownBlock, AWindowHoldsOffTheSessionsEndWithItsReason) {
    HWND window = ::CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                    nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    {
        WindowShutdownBlock block(window);
        EXPECT_EQ(block.QueryEndSessionAnswer(), TRUE);
        EXPECT_TRUE(block.Hold());
        EXPECT_TRUE(block.IsHeld());
        EXPECT_EQ(block.QueryEndSessionAnswer(), FALSE);
        const std::optional<std::wstring> reason = ShownReason(window);
        if (block.ReasonShown() && reason) {
            EXPECT_EQ(*reason, L"Glintwell is writing the picture to your writer");
        }
        block.Release();
        EXPECT_FALSE(block.IsHeld());
        EXPECT_EQ(block.QueryEndSessionAnswer(), TRUE);
        EXPECT_EQ(ShownReason(window).value_or(L""), L"");
        block.Hold(); // let go at the end
    }
    EXPECT_EQ(ShownReason(window).value_or(L""), L"");
    ::DestroyWindow(window);
}

} // namespace
} // namespace glintwell::platform
