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
// file is checked before anything is erased: it must be a splash image of exactly the
// length and pixel format the writer takes.
//
// The user interface's file name is the backup to put back; an empty one means the newest
// backup in the folder for the connected writer's type. Once the file's size is right, and
// before it is read, the user interface is asked to confirm (ConfirmRestore).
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

private:
    ActivityLog& log_;
    BackupFolder& backups_;
    PictureFile& file_;
    UsbTransport& transport_;
    Clock& clock_;
    BufferAllocator* allocator_;
    WrittenCheck writtenCheck_;
    const StopRequest* stop_ = nullptr;
    std::string backupPath_;
};

} // namespace glintwell
