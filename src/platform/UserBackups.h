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
// A simulated writer's backups are kept apart, in its "simulated" folder, so that trying
// the program never pushes a real writer's backups out.
std::unique_ptr<BackupFolder> NewUserBackupFolder(Clock& clock, bool simulatedWriter = false);

} // namespace glintwell::platform
