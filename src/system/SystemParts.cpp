/*
 * The session gets its platform services as functions to call later, so building this opens no
 * log, settings or backup folder. Only the backup folder and the recordings depend on the
 * arguments.
 */
#include "SystemParts.h"

#include "JobRecordings.h"
#include "PrefaultedBuffers.h"
#include "ProgramVersion.h"
#include "Sha256.h"
#include "SystemFiles.h"
#include "UserBackupFolder.h"
#include "UserSettings.h"

namespace glintwell {

LoadSession::System SystemParts(bool simulatedWriter, std::optional<std::string> backupFolder) {
    LoadSession::System system;
    if (backupFolder) {
        // The folder's name lives in the function object and is not moved out again, so each call
        // can make another BackupFolder. A given folder is used as it is, even for a simulated
        // writer.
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
    // Every job's exchange is recorded as the command-line tool's are, in the same folder.
    system.recordingHeader = &JobRecordingHeader;
    system.sha256 = &platform::Sha256Hex;
    // The session passes only the job and its text; the kind of writer is bound here.
    system.keepRecording = [simulatedWriter](const std::string& job, const std::string& text) {
        KeepJobRecording(job, text, simulatedWriter);
    };
    return system;
}

} // namespace glintwell
