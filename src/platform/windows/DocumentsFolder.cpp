#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "ProcessText.h"
#include "SystemFiles.h"

namespace glintwell::platform {

std::string DocumentsFolder() {
    // The shell's Documents folder, without creating it; in UTF-16, so that no length or
    // code page limits it. A folder the process's code page cannot name is no folder here.
    PWSTR path = nullptr;
    std::string folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path)) &&
        path != nullptr) {
        bool exact = false;
        folder = ProcessTextFromWide(path, &exact);
        if (!exact)
            folder.clear();
    }
    ::CoTaskMemFree(path);
    return folder;
}

} // namespace glintwell::platform
