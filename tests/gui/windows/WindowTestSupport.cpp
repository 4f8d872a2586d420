/*
 * Drives a dialog from its own thread by posting input and running the message queue, and reads or
 * writes the settings that the window keeps in the registry. Key presses and text are posted, then
 * run by PumpPending, so they are handled by the time the call returns. PumpUntil repeats that
 * pump until a condition holds. Work for a modal loop travels as a message to a hidden helper
 * window that lives as long as the program.
 */
#include "WindowTestSupport.h"

#include <utility>

#include "SettingsStore.h"
#include "UserSettings.h"

namespace glintwell::test {
namespace {

constexpr UINT WM_RUN_WORK = WM_APP + 50;

LRESULT CALLBACK HelperProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_RUN_WORK) {
        // The message owns the function object made in RunInNextModalLoop; it is freed here after
        // its one run.
        auto* work = reinterpret_cast<std::function<void()>*>(lParam);
        (*work)();
        delete work;
        return 0;
    }
    return DefWindowProcA(hWnd, message, wParam, lParam);
}

HWND Helper() {
    static HWND helper = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = HelperProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "GlintwellTestHelper";
        RegisterClassA(&wc);
        return CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               wc.hInstance, nullptr);
    }();
    return helper;
}

} // namespace

void PumpPending(HWND dialog) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // IsDialogMessageA dispatches what it handles, so such a message must not be dispatched
        // again. IsWindow is asked each time because a message may have destroyed the dialog.
        if (dialog != nullptr && IsWindow(dialog) && IsDialogMessageA(dialog, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool PumpUntil(HWND dialog, const std::function<bool()>& done, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        PumpPending(dialog);
        if (done())
            return true;
        // Wakes on a message or after 50 ms, so a condition changed without one is still noticed.
        // 2400 rounds wait two minutes at most.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    PumpPending(dialog);
    return done();
}

void PressKey(HWND dialog, UINT key, HWND target) {
    HWND to = target != nullptr ? target : GetFocus();
    if (to == nullptr)
        to = dialog;
    PostMessageA(to, WM_KEYDOWN, key, 1);
    PostMessageA(to, WM_KEYUP, key, 0xC0000001);
    PumpPending(dialog);
}

void TypeText(HWND dialog, HWND target, const std::string& text) {
    for (const char c : text)
        PostMessageA(target, WM_CHAR, static_cast<unsigned char>(c), 1);
    PumpPending(dialog);
}

void RunInNextModalLoop(std::function<void()> work) {
    // Any loop on this thread delivers the message, PumpPending too, so call this just before the
    // modal loop starts.
    PostMessageA(Helper(), WM_RUN_WORK, 0,
                 reinterpret_cast<LPARAM>(new std::function<void()>(std::move(work))));
}

std::string WindowText(HWND window) {
    char text[2048] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

RECT RectInParent(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::string SettingsKey() {
    return std::string("Software\\") + SettingsStore::kOrganisation + "\\" +
           platform::ProgramName();
}

void DeleteSettings() {
    RegDeleteTreeA(HKEY_CURRENT_USER, SettingsKey().c_str());
}

namespace {

std::wstring WideFromUtf8(const std::string& text) {
    // UTF-16 never needs more units than UTF-8 has bytes, so this size is enough; it is cut to the
    // real count below.
    std::wstring wide(text.size(), L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      wide.data(), static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return wide;
}

} // namespace

void StoreSourceFile(const std::string& path) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, WideFromUtf8(SettingsKey() + "\\Settings").c_str(), 0,
                        nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    const std::wstring value = WideFromUtf8(path);
    // The size is in bytes and includes the terminating zero: five characters give (5 + 1) * 2 =
    // 12.
    RegSetValueExW(key, L"SourceFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

std::string StoredSourceFile() {
    wchar_t value[2048] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, WideFromUtf8(SettingsKey() + "\\Settings").c_str(),
                     L"SourceFile", RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return "<missing>";
    std::string text(4 * wcslen(value) + 1, '\0');
    const int n = WideCharToMultiByte(CP_UTF8, 0, value, -1, text.data(),
                                      static_cast<int>(text.size()), nullptr, nullptr);
    // With -1 as the input length, n counts the terminating zero, which is dropped here.
    text.resize(static_cast<std::size_t>(n > 0 ? n - 1 : 0));
    return text;
}

} // namespace glintwell::test
