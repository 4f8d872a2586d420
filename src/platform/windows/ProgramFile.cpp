#include "ProgramFile.h"

#include <windows.h>

namespace glintwell::platform {

std::wstring ProgramFilePath() {
    // The call cuts a path that does not fit; a larger buffer is tried until it fits.
    for (DWORD capacity = MAX_PATH; capacity <= 32768; capacity *= 2) {
        std::wstring path(capacity, L'\0');
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), capacity);
        if (length == 0)
            return {};
        if (length < capacity) {
            path.resize(length);
            return path;
        }
    }
    return {};
}

} // namespace glintwell::platform
