#pragma once

// The steps that every job putting a splash image on the writer shares (the Load and the
// restore): connecting and identifying, the splash decision, keeping a backup of what is
// about to be replaced, the stop at a safe point, the erase, the block writes with their
// final message, and the clean-up. Each step reports its own failure (log line first, then
// the message box) and returns false; the job then goes straight to Finish.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "CCorvaUsb.h"
#include "JobOutcome.h"
#include "LoadUserInterface.h"
#include "OpenWriter.h"
#include "SplashCapability.h"

namespace glintwell {

class ActivityLog;
class BackupFolder;
class Clock;
class StopRequest;

// Called once every block of the image has been written, with the link still open, the
// splash address and the image as sent (the command-line tool's read-back check). It
// changes nothing of what the job tells the user.
using WrittenCheck = std::function<void(CCorvaUsb& link, std::uint32_t address,
                                        std::span<const std::uint8_t> image)>;

// What became of the backup of the replaced picture in the last job.
struct BackupReport {
    bool attempted = false; // the job came as far as reading the writer's picture
    std::string path;       // where it was saved, when it was
    std::string problem;    // why no backup could be made ("" when one was)
    bool erased = false;    // the writer's picture area was erased: nothing to keep
    std::string moved;      // the backup that held the same bytes and became `path`
};

class SplashWriteSteps {
public:
    // `stop` may be null (no stop is ever asked for). Everything belongs to the caller.
    SplashWriteSteps(ActivityLog& log, LoadUserInterface& ui, UsbTransport& transport, Clock& clock,
                     const StopRequest* stop);

    // Opens the log if it is closed, opens the link and identifies the writer (OpenWriter);
    // false (reported, log closed) when no writer could be opened or the device did not
    // answer the identify request as a writer does (it is closed at once): the job then
    // only returns. What the writer said is kept: every later reconnect must find it again.
    // With several devices that may be the writer, each is identified in turn; when more
    // than one answers as a writer, the user interface chooses (ChooseWriter) and without a
    // choice the job ends (WriterNotChosen, logged, log closed). A location the user named
    // (NamedWriterLocation) is the only device tried.
    bool Connect();
    // The splash decision for the writer's type; false (reported) when it is refused.
    bool DecideTarget();
    const SplashTarget& Target() const { return target_; }
    CCorvaUsb& Link() { return link_; }

    // The length of the splash image the target takes, in bytes.
    std::uint32_t TargetImageLength() const;

    // True, with the stop reported, when a stop has been asked for; for the points before
    // the erase.
    bool StoppedBeforeErase();
    // Reads back what the erase of `length` bytes at the splash address will clear (the
    // picture and the rest of its last sector) and saves it in `folder` (BackupBytes), what
    // became of it kept in `report`. When no backup could be made, the user is asked
    // whether to go on without one; false (logged, nothing erased) when not. The backup at
    // `spare` is not pruned.
    bool KeepBackup(BackupFolder& folder, std::uint32_t length, BackupReport& report,
                    const std::string& spare = {});
    // Reads what the erase of `length` bytes will clear ahead of KeepBackup, which then keeps
    // what was read instead of asking the writer again (the writer is read once either way).
    // The picture's `length` bytes; nothing when they could not be read.
    std::optional<std::span<const std::uint8_t>> ReadCurrentPicture(std::uint32_t length);
    // "Erasing Old Splash Screen..." and the erase; false (reported) when it failed, and
    // without sending it when the link no longer holds the writer Connect proved.
    bool Erase(std::uint32_t length);
    // "Loading New Splash Screen...", the block writes, the check and the final message
    // naming `name`; a success's box says `doneText` instead when it is not empty (its log
    // line stays the Load's).
    void WriteBlocks(std::span<const std::uint8_t> image, const std::string& name,
                     const WrittenCheck& check, const std::string& doneText = {});

    // Reports a failure that ends the job: its log line is the box text and a line feed;
    // the box adds `reason` (why, for the user; "" when there is none to tell) below it.
    bool Fail(LoadOutcome why, const std::string& text, const char* caption,
              const std::string& reason = {});
    // What the user is told, the log is told first.
    void Report(const std::string& logText, const std::string& boxText, const char* caption,
                MessageIcon icon = MessageIcon::None);

    // Closes the link (with its wait) and the log; the job's outcome.
    LoadOutcome Finish();

private:
    bool StopAsked() const;
    // Opens the link again after a reply that never came, and proves that the same writer
    // answers and takes the picture at the same place; when not, the link is left closed
    // and `lost_` says why.
    void Reconnect();
    // Reports that no writer could be connected; false.
    bool ConnectFailed();
    // Ends the job because the writer Connect proved is not on the link any more.
    bool FailLost();
    void ReadAndSaveBackup(BackupFolder& folder, std::uint32_t length, BackupReport& report,
                           const std::string& spare);
    // Reads the erase span of a picture of `length` bytes into `area_` once; "" or why not.
    const std::string& ReadArea(std::uint32_t length);

    ActivityLog& log_;
    LoadUserInterface& ui_;
    const StopRequest* stop_;
    CCorvaUsb link_;
    SplashTarget target_;
    IdentifiedWriter first_; // what the writer said when the job connected
    std::string lost_;       // why the writer could not be reached again ("" while it can)
    LoadOutcome outcome_ = LoadOutcome::Loaded;
    // What ReadArea read, for which picture length, and why it could not ("" when it could).
    std::vector<std::uint8_t> area_;
    std::optional<std::uint32_t> areaLength_;
    std::string areaProblem_;
};

} // namespace glintwell
