#include "SplashWriteSteps.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "ActivityLog.h"
#include "BackupFolder.h"
#include "ReadBack.h"
#include "SplashImage.h"
#include "StopRequest.h"
#include "WriterModels.h"

namespace glintwell {
namespace {

constexpr char kConnectionFailedText[] =
    "Unable to open a connection with your steno machine.\nPlease make sure the writer is "
    "turned On and the USB cable is firmly connected";
constexpr char kStoppedCaption[] = "Stopped";
constexpr char kWriterLostText[] =
    "The writer could not be reached again after the connection was opened anew, so nothing "
    "was erased.";

// "Ondara (type 16)".
std::string WriterName(const IdentifiedWriter& writer) {
    return std::string(ModelName(writer.type)) + " (type " + std::to_string(writer.type) + ")";
}

} // namespace

SplashWriteSteps::SplashWriteSteps(ActivityLog& log, LoadUserInterface& ui, UsbTransport& transport,
                                   Clock& clock, const StopRequest* stop)
    : log_(log), ui_(ui), stop_(stop), link_(transport, clock) {}

void SplashWriteSteps::Report(const std::string& logText, const std::string& boxText,
                              const char* caption, MessageIcon icon) {
    log_.WriteLog(logText);
    ui_.ShowMessage(boxText, caption, icon);
}

bool SplashWriteSteps::Fail(LoadOutcome why, const std::string& text, const char* caption,
                            const std::string& reason) {
    log_.WriteLog(text + "\n");
    if (reason.empty())
        ui_.ShowMessage(text, caption, MessageIcon::None);
    else
        ui_.ShowFailure(text, reason, caption, MessageIcon::None);
    outcome_ = why;
    return false;
}

bool SplashWriteSteps::Connect() {
    if (!log_.IsOpen())
        log_.OpenLog();

    // The device the job uses stays chosen until it ends, so that a reconnect finds that
    // one again and no other.
    UsbBackend& backend = link_.Transport().Backend();
    std::optional<IdentifiedWriter> expected;
    const std::string named = ui_.NamedWriterLocation();
    backend.ChooseLocation(named);
    if (named.empty()) {
        const std::vector<std::string> locations = backend.WriterLocations();
        if (locations.size() > 1) {
            // Several devices may be the writer: each is asked the identify (and nothing
            // more) in turn, and the job never guesses between writers.
            const std::vector<WriterFound> found = FindWriters(link_, locations);
            if (found.empty())
                return ConnectFailed();
            std::size_t use = 0;
            if (found.size() > 1) {
                std::vector<WriterChoice> choices;
                for (const WriterFound& writer : found)
                    choices.push_back({writer.location, std::string(ModelName(writer.writer.type)),
                                       writer.writer.type});
                const std::optional<std::size_t> chosen = ui_.ChooseWriter(choices);
                if (!chosen || *chosen >= found.size()) {
                    log_.WriteLog("More than one writer is connected and none was chosen; "
                                  "nothing was sent to any of them but the identify request.\n");
                    log_.CloseLog();
                    outcome_ = LoadOutcome::WriterNotChosen;
                    return false;
                }
                use = *chosen;
            }
            backend.ChooseLocation(found[use].location);
            expected = found[use].writer;
        } else if (locations.size() == 1) {
            backend.ChooseLocation(locations.front());
        }
    }
    // Only a reply that is a writer's identify reply makes the device a writer: anything else
    // (no reply, a short one, another command's) closes it at once, with nothing more sent.
    const WriterOpening opening =
        expected ? ReopenWriter(link_, *expected) : OpenWriter(link_);
    if (opening != WriterOpening::Writer)
        return ConnectFailed();
    first_ = link_.Writer();
    lost_.clear();
    return true;
}

bool SplashWriteSteps::ConnectFailed() {
    link_.Transport().Backend().ChooseLocation({});
    Report(kConnectionFailedText, kConnectionFailedText, "Error", MessageIcon::Error);
    log_.CloseLog();
    outcome_ = LoadOutcome::NotConnected;
    return false;
}

void SplashWriteSteps::Reconnect() {
    switch (ReopenWriter(link_, first_)) {
    case WriterOpening::Writer:
        break;
    case WriterOpening::NotOpened:
        lost_ = "No writer could be opened when the connection was opened again.";
        return;
    case WriterOpening::NotAWriter:
        lost_ = "The device that answered when the connection was opened again did not "
                "identify itself as a writer.";
        return;
    case WriterOpening::OtherWriter:
        lost_ = "The device that answered when the connection was opened again is a " +
                WriterName(link_.Writer()) + ", not the " + WriterName(first_) +
                " this job began with.";
        return;
    }
    // The same writer must take the picture where it did: a place worked out for one
    // connection is never used on another without asking again.
    const SplashTarget again =
        DecideSplashTarget(link_.WriterType(), [this](std::uint32_t region, bool& ok) {
            std::uint32_t flag = 0;
            const std::uint32_t address = link_.QueryAddress(region, &flag);
            ok = flag != 0;
            return address;
        });
    if (!again.accepted || again.address != target_.address ||
        again.pixelFormat != target_.pixelFormat) {
        link_.Close();
        lost_ = "The writer no longer names the place for its picture that it named before the "
                "connection was opened again.";
    }
}

bool SplashWriteSteps::FailLost() {
    if (link_.IsOpen())
        link_.Close();
    const std::string why = lost_.empty()
                                ? std::string("The connection no longer holds the writer this "
                                              "job began with.")
                                : lost_;
    log_.WriteLog(std::string(kWriterLostText) + " " + why + "\n");
    ui_.ShowFailure(kWriterLostText, why, "Error", MessageIcon::Error);
    outcome_ = LoadOutcome::WriterLost;
    return false;
}

bool SplashWriteSteps::DecideTarget() {
    target_ = DecideSplashTarget(link_.WriterType(), [this](std::uint32_t region, bool& ok) {
        std::uint32_t flag = 0;
        const std::uint32_t address = link_.QueryAddress(region, &flag);
        ok = flag != 0;
        return address;
    });
    if (!target_.accepted) {
        return Fail(LoadOutcome::Refused,
                    std::string(ModelName(target_.judgedType)) +
                        " doesn't support loading of splash screen at this time.",
                    "Error");
    }
    return true;
}

std::uint32_t SplashWriteSteps::TargetImageLength() const {
    return static_cast<std::uint32_t>(SplashImageSize(target_.pixelFormat));
}

bool SplashWriteSteps::StopAsked() const {
    return stop_ != nullptr && stop_->Requested();
}

bool SplashWriteSteps::StoppedBeforeErase() {
    if (!StopAsked())
        return false;
    Fail(LoadOutcome::Stopped,
         "Stopped before the old picture was erased: the writer still shows it.", kStoppedCaption);
    return true;
}

bool SplashWriteSteps::KeepBackup(BackupFolder& folder, std::uint32_t length,
                                  BackupReport& report, const std::string& spare) {
    ReadAndSaveBackup(folder, length, report, spare);
    // A writer that could not be proven again is not asked about: nothing goes to the device
    // the link holds now.
    if (!lost_.empty())
        return FailLost();
    if (report.problem.empty())
        return true;
    // Nothing has been erased yet: the user decides whether that picture may be lost.
    if (ui_.GoOnWithoutBackup(report.problem)) {
        log_.WriteLog("Going on without a backup of the picture the writer showed: " +
                      report.problem + "\n");
        return true;
    }
    log_.WriteLog("No backup could be made of the picture the writer shows (" + report.problem +
                  "); nothing was erased.\n");
    outcome_ = LoadOutcome::NoBackupMade;
    return false;
}

const std::string& SplashWriteSteps::ReadArea(std::uint32_t length) {
    if (areaLength_ == length)
        return areaProblem_;
    areaLength_ = length;
    areaProblem_.clear();
    area_.clear();
    // Everything the erase will clear: the picture and the rest of its last sector.
    const std::size_t span = ErasedSpanLength(length);
    try {
        area_.resize(span);
    } catch (const std::bad_alloc&) {
        area_ = {};
        areaProblem_ = "not enough memory to hold the writer's picture";
        return areaProblem_;
    }
    const ReadBackResult read = ReadWriterMemory(link_, target_.address, area_);
    if (read.kind != ReadBackResult::Kind::Same) {
        areaProblem_ = ReadBackMessage(read);
        area_ = {};
        // A writer that did not answer at all leaves the link out of step; connect again
        // (as the next Load would), to the same writer only, so that the erase and the
        // writes can go on as usual.
        if (link_.Transport().MyWinUsb_IsOutOfStep())
            Reconnect();
    }
    return areaProblem_;
}

std::optional<std::span<const std::uint8_t>>
SplashWriteSteps::ReadCurrentPicture(std::uint32_t length) {
    if (!ReadArea(length).empty() || area_.size() < length)
        return std::nullopt;
    return std::span<const std::uint8_t>(area_).first(length);
}

void SplashWriteSteps::ReadAndSaveBackup(BackupFolder& folder, std::uint32_t length,
                                         BackupReport& report, const std::string& spare) {
    report = BackupReport{};
    report.attempted = true;
    report.problem = ReadArea(length);
    if (!report.problem.empty())
        return;
    const std::span<const std::uint8_t> area(area_);
    // An erased picture is nothing to keep, whatever the rest of its sector holds.
    const std::span<const std::uint8_t> picture = area.first(length);
    const BackupSaveResult saved = folder.Save(
        link_.WriterType(), IsErasedArea(picture) ? picture : BackupBytes(area, length), spare);
    report.path = saved.path;
    report.problem = saved.problem;
    report.erased = saved.erased;
    report.moved = saved.moved;
}

bool SplashWriteSteps::Erase(std::uint32_t length) {
    // Whatever happened since Connect, the erase goes only to the writer it proved.
    if (!lost_.empty() || !link_.IsOpen() || !link_.Identified() || link_.Writer() != first_)
        return FailLost();
    // From here until the last block a cut leaves the writer with half a picture.
    ui_.WritingPicture(true);
    ui_.SetStatusText("Erasing Old Splash Screen...");
    if (!link_.Erase(target_.address, length)) {
        ui_.WritingPicture(false);
        return Fail(LoadOutcome::EraseFailed, "Unable to erase old picture.", "Erase Error");
    }
    return true;
}

void SplashWriteSteps::WriteBlocks(std::span<const std::uint8_t> image, const std::string& name,
                                   const WrittenCheck& check, const std::string& doneText) {
    ui_.SetStatusText("Loading New Splash Screen...");
    const auto total = static_cast<std::uint32_t>(image.size());
    const std::uint64_t blockSize = link_.MaxBlockSize();
    const auto blocks =
        static_cast<std::uint32_t>(blockSize == 0 ? 0 : (total + blockSize - 1) / blockSize);
    std::uint32_t sent = 0;
    std::uint32_t written = 0;
    bool stopped = false;
    ui_.ReportProgress(0, blocks);
    while (sent < total) {
        // The safe point: the erase is done or the last block is complete. A program being
        // ended writes on to the last block instead.
        if (stop_ != nullptr && stop_->StopsWriting()) {
            stopped = true;
            break;
        }
        const std::uint32_t count = std::min(total - sent, link_.MaxBlockSize());
        if (count == 0)
            break;
        if (!link_.WriteBlock(image.data() + sent, target_.address + sent, count))
            break;
        sent += count;
        ++written;
        ui_.ReportProgress(written, std::max(blocks, written));
    }
    ui_.WritingPicture(false);

    if (sent == total && check)
        check(link_, target_.address, image.first(total));
    ui_.SetStatusText(" ");
    if (stopped) {
        const std::string text =
            written == 0
                ? std::string("Stopped after the old picture was erased, before the first block: "
                              "the writer now holds no picture.")
                : "Stopped after block " + std::to_string(written) + " of " +
                      std::to_string(std::max(blocks, written)) +
                      ": the writer now holds part of the new picture.";
        Fail(LoadOutcome::Stopped,
             text + " Load a picture or put a backup back before switching the writer off.",
             kStoppedCaption);
    } else if (sent == total) {
        Report("Picture " + name + " has been loaded.\n",
               doneText.empty() ? "Picture " + name + " has been loaded." : doneText, "Success");
    } else {
        Report("Unable to load " + name + " picture.\n", "Unable to load " + name + " picture.",
               "Programming Error");
        outcome_ = LoadOutcome::WriteFailed;
    }
}

LoadOutcome SplashWriteSteps::Finish() {
    link_.Close();
    link_.Transport().Backend().ChooseLocation({});
    log_.CloseLog();
    return outcome_;
}

} // namespace glintwell
