/*
 * Carries one Load command from opening the link to the closing message box. LoadWorkflow keeps
 * what lasts between runs, and its Run builds a fresh LoadCommand that owns the link and buffers
 * for that run. The steps go in a fixed order: choose the target, read, convert, erase, write.
 * They pass data on through members such as target_, fileBytes_ and splashImage_ with
 * transferLength_. A step that fails reports itself, sets outcome_ and stops the rest, so an
 * unusable picture is found before the old one is erased.
 */
#include "LoadWorkflow.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "ActivityLog.h"
#include "CCorvaUsb.h"
#include "CPictureConverter.h"
#include "PictureReader.h"
#include "SettingsStore.h"
#include "SplashCapability.h"
#include "SplashImage.h"
#include "WriterModels.h"

namespace glintwell {
namespace {

constexpr char kConnectionFailedText[] =
    "Unable to open a connection with your steno machine.\nPlease make sure the writer is "
    "turned On and the USB cable is firmly connected";

} // namespace

LoadWorkflow::LoadWorkflow(ActivityLog& log, SettingsStore& settings, PictureFile& file,
                           Clock& clock)
    : log_(log), settings_(settings), file_(file), clock_(clock),
      allocator_(&BufferAllocator::Default()) {}

namespace {

// One run of the Load command: everything it owns, released when it ends.
class LoadCommand {
public:
    LoadCommand(ActivityLog& log, SettingsStore& settings, PictureFile& file, Clock& clock,
                BufferAllocator& allocator, LoadUserInterface& ui,
                const LoadWorkflow::WrittenCheck& writtenCheck)
        : log_(log), settings_(settings), file_(file), allocator_(allocator), ui_(ui),
          writtenCheck_(writtenCheck), link_(clock) {}

    LoadOutcome Run() {
        // A log the caller has already opened is used without a second header line, but CloseLog
        // closes it either way.
        if (!log_.IsOpen())
            log_.OpenLog();

        link_.Open();
        if (!link_.IsOpen()) {
            Report(kConnectionFailedText, kConnectionFailedText, "Error", MessageIcon::Error);
            log_.CloseLog();
            return LoadOutcome::NotConnected;
        }
        link_.Identify();

        // The chain stops at the first step that returns false, which has by then told the user
        // and set outcome_. WriteBlocks reports both of its results itself.
        if (DecideTarget() && ReadAndConvert() && Erase())
            WriteBlocks();

        // converter_ still holds raw pointers into two of these buffers, so it must not run again
        // after this point.
        fileBytes_ = PictureBytes();
        splashImage_.reset();
        screenRaster_.reset();
        link_.Close();
        log_.CloseLog();
        return outcome_;
    }

    // Why the converter refused the picture ("" when it did not).
    std::string TakeRefusal() { return std::move(refusal_); }
    // Where and how the identified writer takes the picture (not accepted: no writer, or
    // one that takes none).
    const SplashTarget& Target() const { return target_; }

private:
    // What the user is told, the log is told first.
    void Report(const std::string& logText, const std::string& boxText, const char* caption,
                MessageIcon icon = MessageIcon::None) {
        log_.WriteLog(logText);
        ui_.ShowMessage(boxText, caption, icon);
    }

    // A failure that ends the command; its log line is the box text and a line feed.
    bool Stop(LoadOutcome why, const std::string& text, const char* caption) {
        // WriteLog adds a line feed of its own, so the one added here leaves an empty line after
        // the entry.
        Report(text + "\n", text, caption);
        outcome_ = why;
        return false;
    }

    bool DecideTarget() {
        // The flag, not the address, tells whether the query succeeded: address 0 with flag 1 sets
        // ok, while a non-zero address with flag 0 does not.
        target_ = DecideSplashTarget(link_.WriterType(), [this](std::uint32_t region, bool& ok) {
            std::uint32_t flag = 0;
            const std::uint32_t address = link_.QueryAddress(region, &flag);
            ok = flag != 0;
            return address;
        });
        if (!target_.accepted) {
            return Stop(LoadOutcome::Refused,
                        std::string(ModelName(target_.judgedType)) +
                            " doesn't support loading of splash screen at this time.",
                        "Error");
        }
        return true;
    }

    bool ReadAndConvert() {
        fileName_ = ui_.ReadFileName();
        const PictureReadResult read =
            ReadPictureFile(file_, fileName_, allocator_, fileBytes_,
                            [this] { ui_.SetStatusText("Reading Picture..."); });
        switch (read) {
        case PictureReadResult::Read:
            break;
        case PictureReadResult::NotOpened:
            return Stop(LoadOutcome::FileNotOpened, "Unable to open " + fileName_ + ".",
                        "File Error");
        case PictureReadResult::NoMemory:
            return Stop(LoadOutcome::NoMemoryForFile,
                        "Not enough memory to load " + fileName_ + ".", "Memory Error");
        case PictureReadResult::ReadFailed:
            return Stop(LoadOutcome::ReadFailed, "Unable to read all of " + fileName_ + ".",
                        "Read Error");
        }
        return Convert();
    }

    bool Convert() {
        // Each allocation is tried only when the one before succeeded, and nothrow new gives null
        // when memory runs out, so the three shortages share one message.
        splashImage_ = allocator_.Allocate(LoadWorkflow::kImageBufferSize);
        if (splashImage_)
            screenRaster_ = allocator_.Allocate(LoadWorkflow::kImageBufferSize);
        if (splashImage_ && screenRaster_)
            converter_.reset(new (std::nothrow) CPictureConverter());
        if (!splashImage_ || !screenRaster_ || !converter_)
            return Stop(LoadOutcome::NoMemoryForImage,
                        "Not enough memory for image " + fileName_ + ".", "Memory Error");

        std::memset(splashImage_.get(), 0, SplashHeader::kSize);
        // The converter borrows the file bytes and the raster, so both buffers must stay alive
        // until Convert returns.
        converter_->input = fileBytes_.data.get();
        converter_->input_size = fileBytes_.size;
        converter_->raster = screenRaster_.get();
        ui_.SetStatusText("Converting Picture...");
        const bool converted = converter_->Convert();
        if (!converted)
            refusal_ = CPictureConverter::RefusalText(converter_->refusal);
        // transferLength_ stays 0 when the converter refused, so the one test below covers a
        // refusal and a failed packing alike; only the refusal leaves a text in refusal_.
        if (converted) {
            transferLength_ = static_cast<std::uint32_t>(BuildSplashImage(
                std::span<const std::uint8_t>(screenRaster_.get(), kRasterBytes),
                target_.pixelFormat,
                std::span<std::uint8_t>(splashImage_.get(), LoadWorkflow::kImageBufferSize)));
        }
        // An image that could not be packed is no more usable than a picture that could not
        // be decoded; it must never reach the writer as an empty "success".
        if (transferLength_ == 0)
            return Stop(LoadOutcome::ConversionFailed,
                        "Problem converting image " + fileName_ + ".", "Convertion Error");
        return true;
    }

    bool Erase() {
        // Saved before the writer is touched, so the name stays whatever the erase and the
        // write give.
        settings_.WriteSourceFile(ui_.ReadFileName());

        // From here on each way out has to call WritingPicture(false): the failure branch below
        // does so before its box waits for the user, and WriteBlocks does so after its loop.
        ui_.WritingPicture(true);
        ui_.SetStatusText("Erasing Old Splash Screen...");
        if (!link_.Erase(target_.address, transferLength_)) {
            ui_.WritingPicture(false);
            return Stop(LoadOutcome::EraseFailed, "Unable to erase old picture.", "Erase Error");
        }
        return true;
    }

    void WriteBlocks() {
        ui_.SetStatusText("Loading New Splash Screen...");
        const std::uint32_t total = transferLength_;
        // Held in 64 bits so that the rounding-up sum cannot wrap. For 1000 bytes in blocks of
        // 256, (1000 + 255) / 256 gives 4: three blocks of 256 and one of 232.
        const std::uint64_t blockSize = link_.MaxBlockSize();
        const auto blocks =
            static_cast<std::uint32_t>(blockSize == 0 ? 0 : (total + blockSize - 1) / blockSize);
        std::uint32_t sent = 0;
        std::uint32_t written = 0;
        ui_.ReportProgress(0, blocks);
        while (sent < total) {
            // The limit is read again for each block. A limit of 0 leaves the loop with sent below
            // total, which is reported as a failed load instead of looping for ever.
            const std::uint32_t count = std::min(total - sent, link_.MaxBlockSize());
            if (count == 0)
                break;
            if (!link_.WriteBlock(splashImage_.get() + sent, target_.address + sent, count))
                break;
            sent += count;
            ++written;
            // If the limit shrinks on the way, more blocks are sent than first reckoned; the
            // larger number keeps the total from falling below the count.
            ui_.ReportProgress(written, std::max(blocks, written));
        }
        ui_.WritingPicture(false);

        // sent equals total only when each block was accepted. The link and the image buffer are
        // still there for the check, since Run releases them after this method returns.
        if (sent == total && writtenCheck_)
            writtenCheck_(link_, target_.address,
                          std::span<const std::uint8_t>(splashImage_.get(), total));
        ui_.SetStatusText(" ");
        if (sent == total) {
            Report("Picture " + fileName_ + " has been loaded.\n",
                   "Picture " + fileName_ + " has been loaded.", "Success");
        } else {
            Report("Unable to load " + fileName_ + " picture.\n",
                   "Unable to load " + fileName_ + " picture.", "Programming Error");
            outcome_ = LoadOutcome::WriteFailed;
        }
    }

    ActivityLog& log_;
    SettingsStore& settings_;
    PictureFile& file_;
    BufferAllocator& allocator_;
    LoadUserInterface& ui_;
    // Refers to the workflow's own member, so a command must not outlive its workflow.
    const LoadWorkflow::WrittenCheck& writtenCheck_;

    CCorvaUsb link_;
    std::string fileName_;
    PictureBytes fileBytes_;
    std::unique_ptr<std::uint8_t[]> splashImage_;
    std::unique_ptr<std::uint8_t[]> screenRaster_;
    std::unique_ptr<CPictureConverter> converter_;
    SplashTarget target_;
    // Stays 0 until an image has been packed; Convert stops on 0, so Erase and WriteBlocks can
    // count on a length above it.
    std::uint32_t transferLength_ = 0;
    // Starts as success, so each failing path has to overwrite it.
    LoadOutcome outcome_ = LoadOutcome::Loaded;
    std::string refusal_; // why the converter refused the picture, when it did
};

} // namespace

LoadOutcome LoadWorkflow::Run(LoadUserInterface& ui) {
    LoadCommand command(log_, settings_, file_, clock_, *allocator_, ui, writtenCheck_);
    const LoadOutcome outcome = command.Run();
    // Replaced on each run, so an old refusal does not linger. The pixel format below changes only
    // when a writer accepts, and otherwise keeps its value from an earlier run.
    conversionRefusal_ = command.TakeRefusal();
    if (command.Target().accepted)
        writerPixelFormat_ = command.Target().pixelFormat;
    return outcome;
}

} // namespace glintwell
