#pragma once

// The user's home folder (the profile folder on Windows), for telling it apart in what the
// program writes about itself.

#include <string>

namespace glintwell::platform {

// The folder's path; "" when the system names none.
std::string HomeFolder();

// How the folder is written when its path is left out: "~" on Linux, "%USERPROFILE%" on
// Windows.
const char* HomeFolderStandIn();

} // namespace glintwell::platform
