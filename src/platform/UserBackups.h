#pragma once

// Where this user's backups of the writer's replaced pictures are kept: on Linux
// $XDG_DATA_HOME/glintwell/backups (~/.local/share/glintwell/backups by default), on Windows
// %LOCALAPPDATA%\Glintwell\Backups.

#include <memory>
#include <string>

#include "BackupFolder.h"
#include "Clock.h"

namespace glintwell::platform {

// The folder's path, not created here; "" when the system names no place for it.
std::string BackupsFolder();

// The user's backup folder, written whole through SaveFileWhole, named by `clock`'s time.
std::unique_ptr<BackupFolder> NewUserBackupFolder(Clock& clock);

} // namespace glintwell::platform
