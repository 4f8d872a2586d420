#pragma once

// File names travel through the program as UTF-8 byte strings (on Linux: the bytes the
// system gave, whatever they are). These turn them into std::filesystem paths and back
// without the narrow-string conversions of the standard library, which on Windows use a
// code page and so mangle names in other scripts. On Linux the bytes pass unchanged.
// A name that is not UTF-8 makes the Windows conversion throw; callers that take names
// from outside catch that like any other file system error.

#include <filesystem>
#include <string>
#include <string_view>

namespace glintwell {

inline std::filesystem::path PathFromUtf8(std::string_view name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

} // namespace glintwell
