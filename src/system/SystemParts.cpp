#include "SystemParts.h"

#include "PrefaultedBuffers.h"
#include "ProgramVersion.h"
#include "SystemFiles.h"
#include "UserBackupFolder.h"
#include "UserSettings.h"

namespace glintwell {

LoadSession::System SystemParts(bool simulatedWriter, std::optional<std::string> backupFolder) {
    LoadSession::System system;
    if (backupFolder) {
        system.newBackupFolder = [folder = std::move(*backupFolder)](Clock& clock) {
            return std::make_unique<BackupFolder>(folder, &platform::SaveNewFileWhole, clock);
        };
    } else {
        system.newBackupFolder = [simulatedWriter](Clock& clock) {
            return NewUserBackupFolder(clock, simulatedWriter);
        };
    }
    system.newLogFile = platform::NewLogFile;
    system.documentsFolder = platform::DocumentsFolder;
    system.versionText = platform::GetProductVersionText();
    system.openUserSettings = platform::NewUserSettings;
    system.newPictureFile = platform::NewPictureFile;
    system.allocator = &platform::PrefaultingAllocator();
    return system;
}

} // namespace glintwell
