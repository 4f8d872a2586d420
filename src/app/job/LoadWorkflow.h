#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "BufferAllocator.h"
#include "Clock.h"
#include "FitChoice.h"
#include "JobOutcome.h"
#include "LoadUserInterface.h"
#include "PictureFile.h"
#include "SplashWriteSteps.h"

namespace glintwell {

class ActivityLog;
class BackupFolder;
class CCorvaUsb;
class SettingsStore;
class StopRequest;

// The Load command: puts the picture named in the user interface onto the connected
// writer as its power-on picture, reporting each step to the user and to the activity log.
// Knows no window; the dialog, the command-line tool and the tests each hand in their own
// LoadUserInterface.
class LoadWorkflow {
public:
    // Large buffers of the job.
    static constexpr std::size_t kImageBufferSize = 2560064;

    // The log, the store, the picture file and the transport belong to the caller and
    // outlive the workflow; the job talks to the writer through `transport`, and `clock` is
    // the one the link waits on when it closes.
    LoadWorkflow(ActivityLog& log, SettingsStore& settings, PictureFile& file,
                 UsbTransport& transport, Clock& clock = Clock::System());

    // Runs one whole Load command. Returns when the command has ended and cleaned up.
    LoadOutcome Run(LoadUserInterface& ui);

    // Replaces where the buffers come from (tests: memory failures on request).
    void SetAllocator(BufferAllocator& allocator) { allocator_ = &allocator; }

    // Called once every block of the image has been written, with the link still open, the
    // splash address and the image as sent (the command-line tool's read-back check). It
    // changes nothing of what the job tells the user.
    using WrittenCheck = glintwell::WrittenCheck;
    void SetWrittenCheck(WrittenCheck check) { writtenCheck_ = std::move(check); }

    // Why the last Run could not convert its picture, one line for the user ("" unless
    // the converter refused it). The job's own message and log line stay as they are; the
    // command-line tool prints this after them.
    const std::string& ConversionRefusal() const { return conversionRefusal_; }

    // Before the erase, the bytes about to be replaced are read back from the writer and
    // kept in `folder` (which belongs to the caller); when no backup can be made, the user
    // interface decides whether the job goes on (GoOnWithoutBackup). An erased picture area
    // is not kept. Without a folder no backup is made.
    void SetBackupFolder(BackupFolder* folder) { backups_ = folder; }
    // What became of the last Run's backup.
    const BackupReport& LastBackup() const { return backup_; }

    // Where a stop is asked for (from any thread): the job then stops before the erase, or
    // after the block being written, with the outcome Stopped. Belongs to the caller.
    void SetStopRequest(const StopRequest* stop) { stop_ = stop; }

    // How the picture is laid on the screen and cut to the writer's levels: as given here,
    // or when nothing is given as the settings store's "FitMode", "Background" and
    // "Dither" say when the job converts it.
    void SetFitChoice(std::optional<FitChoice> choice) { fitChoice_ = choice; }

    // The pixel format in which the writer of the last Run that found one taking a splash
    // picture takes it; nothing before.
    std::optional<std::uint32_t> WriterPixelFormat() const { return writerPixelFormat_; }

private:
    ActivityLog& log_;
    SettingsStore& settings_;
    PictureFile& file_;
    UsbTransport& transport_;
    Clock& clock_;
    BufferAllocator* allocator_;
    WrittenCheck writtenCheck_;
    BackupFolder* backups_ = nullptr;
    const StopRequest* stop_ = nullptr;
    std::optional<FitChoice> fitChoice_;
    std::string conversionRefusal_;
    BackupReport backup_;
    std::optional<std::uint32_t> writerPixelFormat_;
};

} // namespace glintwell
