#include <shlobj.h>
#include <windows.h>

#include "UserBackups.h"

namespace glintwell::platform {

std::string BackupsFolder() {
    // The user's local application data folder, without creating it.
    char path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    path[MAX_PATH - 1] = '\0';
    return std::string(path) + "\\Glintwell\\Backups";
}

} // namespace glintwell::platform
