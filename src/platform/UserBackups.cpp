// The user's backup folder on every platform; only its place differs (BackupsFolder).

#include "UserBackups.h"

#include "SystemFiles.h"

namespace glintwell::platform {

std::unique_ptr<BackupFolder> NewUserBackupFolder(Clock& clock) {
    return std::make_unique<BackupFolder>(BackupsFolder(), &SaveFileWhole, clock);
}

} // namespace glintwell::platform
