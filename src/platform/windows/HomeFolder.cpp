/*
 * Looks up the user's profile folder and provides the environment-variable text for it.
 */
#include <shlobj.h>
#include <windows.h>

#include "HomeFolder.h"

namespace glintwell::platform {

std::string HomeFolder() {
    char path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathA(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    path[MAX_PATH - 1] = '\0';
    std::string home = path;
    // Trailing separators go, so "C:\Users\a\" becomes "C:\Users\a" and "C:\" becomes "C:".
    while (!home.empty() && (home.back() == '\\' || home.back() == '/'))
        home.pop_back();
    return home;
}

const char* HomeFolderStandIn() {
    return "%USERPROFILE%";
}

} // namespace glintwell::platform
