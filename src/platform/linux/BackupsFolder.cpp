// Where backups of the writer's picture are kept on Linux: below the user's data folder.
// Read from the environment directly, so that finding the folder needs no Qt.

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "UserBackups.h"

namespace glintwell::platform {
namespace {

// The home folder: $HOME, else the password database's entry for this user.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return {};
}

} // namespace

std::string BackupsFolder() {
    // The user's data folder: $XDG_DATA_HOME when it is set to an absolute path (a relative
    // one is to be ignored), else ~/.local/share.
    std::string data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        data = xdg;
    } else {
        const std::string home = HomeFolder();
        if (home.empty())
            return {};
        data = home + "/.local/share";
    }
    while (data.size() > 1 && data.back() == '/')
        data.pop_back();
    return data + "/glintwell/backups";
}

} // namespace glintwell::platform
