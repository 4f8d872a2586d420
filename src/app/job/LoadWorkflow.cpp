#include "LoadWorkflow.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "CPictureConverter.h"
#include "PictureConversion.h"
#include "PictureReader.h"
#include "SettingsStore.h"
#include "SplashCapability.h"
#include "SplashImage.h"

namespace glintwell {

LoadWorkflow::LoadWorkflow(ActivityLog& log, SettingsStore& settings, PictureFile& file,
                           UsbTransport& transport, Clock& clock)
    : log_(log), settings_(settings), file_(file), transport_(transport), clock_(clock),
      allocator_(&BufferAllocator::Default()) {}

namespace {

// One run of the Load command: everything it owns, released when it ends.
class LoadCommand {
public:
    LoadCommand(ActivityLog& log, SettingsStore& settings, PictureFile& file,
                UsbTransport& transport, Clock& clock, BufferAllocator& allocator,
                LoadUserInterface& ui, const LoadWorkflow::WrittenCheck& writtenCheck,
                BackupFolder* backups, const StopRequest* stop,
                std::optional<FitChoice> fitChoice)
        : settings_(settings), file_(file), allocator_(allocator), ui_(ui),
          writtenCheck_(writtenCheck), backups_(backups), stop_(stop),
          steps_(log, ui, transport, clock, stop), fitChoice_(fitChoice) {}

    LoadOutcome Run() {
        if (!steps_.Connect())
            return steps_.Finish();

        if (DecideTarget() && ReadAndConvert() && Erase())
            steps_.WriteBlocks(std::span<const std::uint8_t>(splashImage_.get(), transferLength_),
                               fileName_, writtenCheck_);

        fileBytes_ = PictureBytes();
        splashImage_.reset();
        screenRaster_.reset();
        return steps_.Finish();
    }

    // Why the converter refused the picture ("" when it did not).
    std::string TakeRefusal() { return std::move(refusal_); }
    const BackupReport& Backup() const { return backup_; }
    // Where and how the identified writer takes the picture (not accepted: no writer, or
    // one that takes none).
    const SplashTarget& Target() const { return target_; }

private:
    // A failure that ends the command; its log line is the box text and a line feed.
    bool Stop(LoadOutcome why, const std::string& text, const char* caption,
              const std::string& reason = {}) {
        return steps_.Fail(why, text, caption, reason);
    }

    bool DecideTarget() {
        if (!steps_.DecideTarget())
            return false;
        target_ = steps_.Target();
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
            return Stop(LoadOutcome::FileNotOpened,
                        "Unable to open " + ui_.FileNameInText(fileName_) + ".", "File Error",
                        file_.OpenFailure());
        case PictureReadResult::NoMemory:
            return Stop(LoadOutcome::NoMemoryForFile,
                        "Not enough memory to load " + ui_.FileNameInText(fileName_) + ".",
                        "Memory Error");
        case PictureReadResult::ReadFailed:
            return Stop(LoadOutcome::ReadFailed,
                        "Unable to read all of " + ui_.FileNameInText(fileName_) + ".",
                        "Read Error");
        }
        return Convert();
    }

    bool Convert() {
        splashImage_ = allocator_.Allocate(LoadWorkflow::kImageBufferSize);
        if (splashImage_)
            screenRaster_ = allocator_.Allocate(LoadWorkflow::kImageBufferSize);
        if (splashImage_ && screenRaster_)
            converter_.reset(new (std::nothrow) CPictureConverter(allocator_));
        if (!splashImage_ || !screenRaster_ || !converter_)
            return Stop(LoadOutcome::NoMemoryForImage,
                        "Not enough memory for image " + fileName_ + ".", "Memory Error");

        std::memset(splashImage_.get(), 0, SplashHeader::kSize);
        ui_.SetStatusText("Converting Picture...");
        const FitChoice choice = fitChoice_ ? *fitChoice_ : settings_.ReadFitChoice();
        PictureConversion conversion =
            ConvertPicture(fileBytes_.Bytes(),
                           std::span<std::uint8_t>(screenRaster_.get(), kRasterBytes),
                           file_.Decoders(), *converter_, choice, stop_);
        // Asked to stop while the picture was converted: nothing was touched yet.
        if (conversion.stopped && steps_.StoppedBeforeErase())
            return false;
        refusal_ = std::move(conversion.refusal);
        const std::string reason =
            refusal_.empty() && conversion.converted ? "the picture could not be packed for the writer"
                                                     : refusal_;
        if (conversion.converted) {
            transferLength_ = static_cast<std::uint32_t>(BuildSplashImage(
                std::span<const std::uint8_t>(screenRaster_.get(), kRasterBytes),
                target_.pixelFormat,
                std::span<std::uint8_t>(splashImage_.get(), LoadWorkflow::kImageBufferSize),
                choice.dither, conversion.picture));
        }
        // An image that could not be packed is no more usable than a picture that could not
        // be decoded; it must never reach the writer as an empty "success".
        if (transferLength_ == 0)
            return Stop(LoadOutcome::ConversionFailed,
                        "Problem converting image " + fileName_ + ".", "Convertion Error", reason);
        return true;
    }

    bool Erase() {
        if (steps_.StoppedBeforeErase())
            return false;
        // Saved before the writer is touched, so the name stays whatever the erase and the
        // write give.
        settings_.WriteSourceFile(ui_.ReadFileName());

        if (backups_ != nullptr && !steps_.KeepBackup(*backups_, transferLength_, backup_))
            return false;
        if (steps_.StoppedBeforeErase())
            return false;
        return steps_.Erase(transferLength_);
    }

    SettingsStore& settings_;
    PictureFile& file_;
    BufferAllocator& allocator_;
    LoadUserInterface& ui_;
    const LoadWorkflow::WrittenCheck& writtenCheck_;
    BackupFolder* backups_;
    const StopRequest* stop_; // asked to stop: the conversion ends too

    SplashWriteSteps steps_;
    std::string fileName_;
    PictureBytes fileBytes_;
    std::unique_ptr<std::uint8_t[]> splashImage_;
    std::unique_ptr<std::uint8_t[]> screenRaster_;
    std::unique_ptr<CPictureConverter> converter_;
    SplashTarget target_;
    std::uint32_t transferLength_ = 0;
    std::string refusal_; // why the converter refused the picture, when it did
    BackupReport backup_;
    std::optional<FitChoice> fitChoice_;
};

} // namespace

LoadOutcome LoadWorkflow::Run(LoadUserInterface& ui) {
    LoadCommand command(log_, settings_, file_, transport_, clock_, *allocator_, ui, writtenCheck_,
                        backups_, stop_, fitChoice_);
    const LoadOutcome outcome = command.Run();
    conversionRefusal_ = command.TakeRefusal();
    backup_ = command.Backup();
    if (command.Target().accepted)
        writerPixelFormat_ = command.Target().pixelFormat;
    return outcome;
}

} // namespace glintwell
