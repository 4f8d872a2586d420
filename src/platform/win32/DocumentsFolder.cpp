#include <windows.h>
#include <shlobj.h>

#include "SystemFiles.h"

namespace glintwell::platform {

std::string DocumentsFolder() {
    // The shell's Documents folder, without creating it.
    char path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    path[MAX_PATH - 1] = '\0';
    return path;
}

} // namespace glintwell::platform
