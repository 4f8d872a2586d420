// The user's backup folder on every platform; only its place differs (BackupsFolder).

#include "UserBackups.h"

#include <filesystem>

#include "SystemFiles.h"

namespace glintwell::platform {

std::unique_ptr<BackupFolder> NewUserBackupFolder(Clock& clock, bool simulatedWriter) {
    std::string folder = BackupsFolder();
    if (simulatedWriter && !folder.empty())
        folder += (std::filesystem::path("/").make_preferred().string() + "simulated");
    return std::make_unique<BackupFolder>(std::move(folder), &SaveNewFileWhole, clock);
}

} // namespace glintwell::platform
