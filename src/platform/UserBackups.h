#pragma once

// Where this user's backups of the writer's replaced pictures are kept: on Linux
// $XDG_DATA_HOME/glintwell/backups (~/.local/share/glintwell/backups by default), on Windows
// %LOCALAPPDATA%\Glintwell\Backups.

#include <string>

namespace glintwell::platform {

// The folder's path, not created here; "" when the system names no place for it.
std::string BackupsFolder();

} // namespace glintwell::platform
