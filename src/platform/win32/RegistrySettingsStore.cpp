#include "RegistrySettingsStore.h"

#include <windows.h>

#include <vector>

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
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, (key_ + "\\" + section).c_str(), 0, KEY_QUERY_VALUE,
                        &key) != ERROR_SUCCESS)
        return {};
    std::string text;
    DWORD type = 0;
    DWORD size = 0;
    if (::RegQueryValueExA(key, entry.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ && size <= kMaxValueBytes) {
        // One byte more than asked for, so the text ends even if it was stored without its
        // terminating zero; the value may also change between the two calls.
        std::vector<char> bytes(size + 1, '\0');
        DWORD got = size;
        if (::RegQueryValueExA(key, entry.c_str(), nullptr, &type,
                               reinterpret_cast<BYTE*>(bytes.data()), &got) == ERROR_SUCCESS &&
            type == REG_SZ && got <= size) {
            text.assign(bytes.data(), got);
            // The stored text ends at its first zero.
            const std::size_t end = text.find('\0');
            if (end != std::string::npos)
                text.resize(end);
        }
    }
    ::RegCloseKey(key);
    return text;
}

void RegistrySettingsStore::WriteText(const std::string& section, const std::string& entry,
                                      const std::string& text) {
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, (key_ + "\\" + section).c_str(), 0, nullptr,
                          REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        return;
    // A text is stored up to its first zero byte, with its terminating zero.
    const std::string stored = text.substr(0, text.find('\0'));
    ::RegSetValueExA(key, entry.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(stored.c_str()),
                     static_cast<DWORD>(stored.size() + 1));
    ::RegCloseKey(key);
}

} // namespace glintwell::platform
