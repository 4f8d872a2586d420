/*
 * Takes the home folder from $HOME, else from the password database, without trailing slashes;
 * empty means none.
 */
#include "HomeFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace glintwell::platform {

std::string HomeFolder() {
    std::string home;
    if (const char* variable = std::getenv("HOME"); variable != nullptr && *variable != '\0')
        home = variable;
    else if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
        home = entry->pw_dir;
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    // "/" or "///", both trimmed to "/", count as no home folder.
    return home == "/" ? std::string() : home;
}

const char* HomeFolderStandIn() {
    return "~";
}

} // namespace glintwell::platform
