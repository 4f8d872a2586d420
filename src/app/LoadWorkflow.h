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
#include "LoadUserInterface.h"
#include "PictureFile.h"

namespace glintwell {

class ActivityLog;
class CCorvaUsb;
class SettingsStore;

// How one Load command ended. Nothing in the job itself depends on it; the command-line
// tool turns it into its exit status.
enum class LoadOutcome {
    Loaded,           // the whole splash image was written
    NotConnected,     // no writer could be opened
    Refused,          // the writer takes no splash picture
    FileNotOpened,    // the picture file could not be opened
    NoMemoryForFile,  // no buffer for the file's bytes (also a file too long to hold)
    ReadFailed,       // fewer bytes than the file's length, or a read error
    NoMemoryForImage, // no buffer for the screen raster or the splash image
    ConversionFailed, // the picture is not a JPEG the converter can use
    EraseFailed,      // the writer did not erase its splash area
    WriteFailed,      // a block write failed
};

// The Load command: puts the picture named in the user interface onto the connected
// writer as its power-on picture, reporting each step to the user and to the activity log.
// Knows no window; the dialog, the command-line tool and the tests each hand in their own
// LoadUserInterface.
class LoadWorkflow {
public:
    // Large buffers of the job.
    static constexpr std::size_t kImageBufferSize = 2560064;

    // The log, the store and the picture file belong to the caller and outlive the
    // workflow; `clock` is the one the link waits on when it closes.
    LoadWorkflow(ActivityLog& log, SettingsStore& settings, PictureFile& file,
                 Clock& clock = Clock::System());

    // Runs one whole Load command. Returns when the command has ended and cleaned up.
    LoadOutcome Run(LoadUserInterface& ui);

    // Replaces where the buffers come from (tests: memory failures on request).
    void SetAllocator(BufferAllocator& allocator) { allocator_ = &allocator; }

    // Called once every block of the image has been written, with the link still open, the
    // splash address and the image as sent (the command-line tool's read-back check). It
    // changes nothing of what the job tells the user.
    using WrittenCheck = std::function<void(CCorvaUsb& link, std::uint32_t address,
                                            std::span<const std::uint8_t> image)>;
    void SetWrittenCheck(WrittenCheck check) { writtenCheck_ = std::move(check); }

    // Why the last Run could not convert its picture, one line for the user ("" unless
    // the converter refused it). The job's own message and log line stay as they are; the
    // command-line tool prints this after them.
    const std::string& ConversionRefusal() const { return conversionRefusal_; }

    // The pixel format in which the writer of the last Run that found one taking a splash
    // picture takes it; nothing before.
    std::optional<std::uint32_t> WriterPixelFormat() const { return writerPixelFormat_; }

private:
    ActivityLog& log_;
    SettingsStore& settings_;
    PictureFile& file_;
    Clock& clock_;
    BufferAllocator* allocator_;
    WrittenCheck writtenCheck_;
    std::string conversionRefusal_;
    std::optional<std::uint32_t> writerPixelFormat_;
};

} // namespace glintwell
