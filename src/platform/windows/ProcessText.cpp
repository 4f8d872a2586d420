#include "ProcessText.h"

#include <windows.h>

#include <climits>

namespace glintwell::platform {

std::wstring WideFromProcessText(std::string_view text) {
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int size = static_cast<int>(text.size());
    const int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), n);
    return wide;
}

std::string ProcessTextFromWide(std::wstring_view wide, bool* exact) {
    if (exact != nullptr)
        *exact = true;
    if (wide.empty() || wide.size() > INT_MAX / 4)
        return {};
    const int size = static_cast<int>(wide.size());
    // UTF-8 holds every character; only an unpaired surrogate cannot be written, and the
    // strict conversion tells so. Other code pages are asked for no look-alikes and say
    // whether the default character '?' stood in for one.
    const bool utf8 = ::GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultOut = utf8 ? nullptr : &usedDefault;
    int n = ::WideCharToMultiByte(CP_ACP, flags, wide.data(), size, nullptr, 0, nullptr,
                                  usedDefaultOut);
    if (n <= 0 && utf8) {
        // An unpaired surrogate: converted loosely, it becomes U+FFFD.
        if (exact != nullptr)
            *exact = false;
        n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
        if (n <= 0)
            return {};
        std::string text(static_cast<std::size_t>(n), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), n, nullptr, nullptr);
        return text;
    }
    if (n <= 0)
        return {};
    std::string text(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_ACP, flags, wide.data(), size, text.data(), n, nullptr,
                          usedDefaultOut);
    if (exact != nullptr && usedDefault)
        *exact = false;
    return text;
}

} // namespace glintwell::platform
