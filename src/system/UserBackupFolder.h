#pragma once

// The user's backup folder as the programs use it: the platform's place for backups, the
// platform's whole-file writes, and the job's rules for naming and keeping backups.

#include <memory>

#include "BackupFolder.h"
#include "Clock.h"

namespace glintwell {

// The user's backup folder, written whole under names no other save takes (SaveNewFileWhole).
// A simulated writer's backups are kept apart, in its "simulated" folder, so that trying
// the program never pushes a real writer's backups out.
std::unique_ptr<BackupFolder> NewUserBackupFolder(Clock& clock, bool simulatedWriter = false);

} // namespace glintwell
