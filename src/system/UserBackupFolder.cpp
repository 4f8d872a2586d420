// The user's backup folder on every platform; only its place differs (BackupsFolder).

#include "UserBackupFolder.h"

#include <filesystem>

#include "SystemFiles.h"
#include "UserBackups.h"

namespace glintwell {

std::unique_ptr<BackupFolder> NewUserBackupFolder(Clock& clock, bool simulatedWriter) {
    std::string folder = platform::BackupsFolder();
    if (simulatedWriter && !folder.empty())
        folder += (std::filesystem::path("/").make_preferred().string() + "simulated");
    return std::make_unique<BackupFolder>(std::move(folder), &platform::SaveNewFileWhole, clock);
}

} // namespace glintwell
