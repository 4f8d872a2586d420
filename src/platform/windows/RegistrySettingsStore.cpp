#include "RegistrySettingsStore.h"

#include <windows.h>

#include <vector>

#include "ProcessText.h"

namespace glintwell::platform {
namespace {

// Values longer than this are not settings this program wrote; they read as "".
constexpr DWORD kMaxValueBytes = 1u << 20;

} // namespace

RegistrySettingsStore::RegistrySettingsStore(std::string key) : key_(std::move(key)) {}

std::string RegistrySettingsStore::UserKeyOf(const std::string& programName) {
    return std::string("Software\\") + kOrganisation + "\\" + programName;
}

std::string RegistrySettingsStore::ReadText(const std::string& section,
                                            const std::string& entry) const {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, WideFromProcessText(key_ + "\\" + section).c_str(), 0,
                        KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return {};
    const std::wstring name = WideFromProcessText(entry);
    std::wstring wide;
    DWORD type = 0;
    DWORD size = 0;
    if (::RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ && size <= kMaxValueBytes) {
        // One character more than asked for, so the text ends even if it was stored without
        // its terminating zero; the value may also change between the two calls.
        std::vector<wchar_t> chars(size / sizeof(wchar_t) + 2, L'\0');
        DWORD got = size;
        if (::RegQueryValueExW(key, name.c_str(), nullptr, &type,
                               reinterpret_cast<BYTE*>(chars.data()), &got) == ERROR_SUCCESS &&
            type == REG_SZ && got <= size) {
            wide.assign(chars.data(), got / sizeof(wchar_t));
            // The stored text ends at its first zero.
            const std::size_t end = wide.find(L'\0');
            if (end != std::wstring::npos)
                wide.resize(end);
        }
    }
    ::RegCloseKey(key);
    return ProcessTextFromWide(wide);
}

void RegistrySettingsStore::WriteText(const std::string& section, const std::string& entry,
                                      const std::string& text) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, WideFromProcessText(key_ + "\\" + section).c_str(),
                          0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        return;
    // A text is stored up to its first zero byte, with its terminating zero, as the UTF-16
    // string value that every version of the programs reads.
    const std::wstring stored = WideFromProcessText(text.substr(0, text.find('\0')));
    ::RegSetValueExW(key, WideFromProcessText(entry).c_str(), 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(stored.c_str()),
                     static_cast<DWORD>((stored.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
}

} // namespace glintwell::platform
