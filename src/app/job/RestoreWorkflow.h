#pragma once

#include <string>

#include "BufferAllocator.h"
#include "Clock.h"
#include "JobOutcome.h"
#include "LoadUserInterface.h"
#include "PictureFile.h"
#include "SplashWriteSteps.h"

namespace glintwell {

class ActivityLog;
class BackupFolder;
class StopRequest;

// Puts a kept splash image (a backup the Load made) back on the connected writer through
// the same steps as the Load: connecting, the splash decision, the erase and the block
// writes, with the same statuses, progress, boxes and log lines ("Picture ... has been
// loaded." names the backup). Nothing is converted and no file name is remembered. The
// file is checked before anything is erased: it must be a splash image in the pixel format
// the writer takes, of exactly that image's length, or followed by the rest of the image's
// erase span (BackupFolder); that rest is written back after the image unless it is erased.
//
// The user interface's file name is the backup to put back; with an empty one the user
// interface chooses among the backups in the folder for the connected writer's type that
// can be put back, newest first (ChooseBackup). A named file's size is checked and the user
// interface asked to confirm (ConfirmRestore) before it is read. Before the erase, the
// picture being replaced is kept in the folder as a Load keeps it, so a restore can be
// taken back by the next one.
class RestoreWorkflow {
public:
    // Everything belongs to the caller and outlives the workflow.
    RestoreWorkflow(ActivityLog& log, BackupFolder& backups, PictureFile& file,
                    UsbTransport& transport, Clock& clock = Clock::System());

    LoadOutcome Run(LoadUserInterface& ui);

    void SetAllocator(BufferAllocator& allocator) { allocator_ = &allocator; }
    void SetWrittenCheck(WrittenCheck check) { writtenCheck_ = std::move(check); }
    void SetStopRequest(const StopRequest* stop) { stop_ = stop; }

    // The backup the last Run put back (or tried to), "" when it found none.
    const std::string& BackupPath() const { return backupPath_; }
    // Whether the picture being replaced is kept first (by default it is).
    void SetKeepBackup(bool keep) { keepBackup_ = keep; }
    // What became of the last Run's backup of the picture it replaced.
    const BackupReport& LastBackup() const { return lastBackup_; }

private:
    ActivityLog& log_;
    BackupFolder& backups_;
    PictureFile& file_;
    UsbTransport& transport_;
    Clock& clock_;
    BufferAllocator* allocator_;
    WrittenCheck writtenCheck_;
    const StopRequest* stop_ = nullptr;
    bool keepBackup_ = true;
    std::string backupPath_;
    BackupReport lastBackup_;
};

} // namespace glintwell
