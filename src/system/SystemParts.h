#pragma once

// What this computer gives the windows' Load session: the activity log's file and folder,
// the settings store, picture files, buffers with their pages present and the backup
// folder, all from the platform layer. Both windows take their parts from here.

#include <optional>
#include <string>

#include "LoadSession.h"

namespace glintwell {

// `backupFolder`, when given, is used instead of the user's backup folder (the tests keep
// their backups in a folder of their own). A simulated writer's backups are kept apart.
LoadSession::System SystemParts(bool simulatedWriter,
                                std::optional<std::string> backupFolder = std::nullopt);

} // namespace glintwell
