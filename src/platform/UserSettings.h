#pragma once

#include <memory>
#include <string>

#include "SettingsStore.h"

namespace glintwell::platform {

// The program's name without its folder and its extension: the name the user's settings are
// filed under, so each program (and each renamed copy) has its own. On Linux the name it was
// started under (argv[0]), which stays the same when its file is replaced while it runs; on
// Windows its file's name as the system loaded it.
std::string ProgramName();

// The user's settings store of this program: organisation "Quorvale L.L.C.", application
// name ProgramName(), in the platform's own place for per-user settings.
std::unique_ptr<SettingsStore> NewUserSettings();

} // namespace glintwell::platform
