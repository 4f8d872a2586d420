#include "SplashWriteSteps.h"

#include <algorithm>
#include <memory>
#include <new>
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

    link_.Open();
    if (!link_.IsOpen()) {
        Report(kConnectionFailedText, kConnectionFailedText, "Error", MessageIcon::Error);
        log_.CloseLog();
        outcome_ = LoadOutcome::NotConnected;
        return false;
    }
    // Only a reply that is a writer's identify reply makes the device a writer: anything else
    // (no reply, a short one, another command's) closes it at once, with nothing more sent.
    if (link_.Identify() != 0 || !link_.Identified()) {
        link_.Close();
        Report(kConnectionFailedText, kConnectionFailedText, "Error", MessageIcon::Error);
        log_.CloseLog();
        outcome_ = LoadOutcome::NotConnected;
        return false;
    }
    return true;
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

void SplashWriteSteps::ReadAndSaveBackup(BackupFolder& folder, std::uint32_t length,
                                         BackupReport& report, const std::string& spare) {
    report = BackupReport{};
    report.attempted = true;
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[length]);
    if (!bytes) {
        report.problem = "not enough memory to hold the writer's picture";
        return;
    }
    const std::span<std::uint8_t> image(bytes.get(), length);
    const ReadBackResult read = ReadWriterMemory(link_, target_.address, image);
    if (read.kind != ReadBackResult::Kind::Same) {
        report.problem = ReadBackMessage(read);
        // A writer that did not answer at all leaves the link out of step; connect again
        // (as the next Load would) so that the erase and the writes go on as usual.
        if (link_.Transport().MyWinUsb_IsOutOfStep()) {
            link_.Close();
            link_.Open();
            link_.Identify();
        }
        return;
    }
    const BackupSaveResult saved = folder.Save(link_.WriterType(), image, spare);
    report.path = saved.path;
    report.problem = saved.problem;
    report.erased = saved.erased;
}

bool SplashWriteSteps::Erase(std::uint32_t length) {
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
    log_.CloseLog();
    return outcome_;
}

} // namespace glintwell
