#include "LoadWorkflow.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "ActivityLog.h"
#include "CCorvaUsb.h"
#include "CPictureConverter.h"
#include "SettingsStore.h"
#include "SplashCapability.h"
#include "SplashImage.h"
#include "WriterModels.h"

namespace glintwell {
namespace {

constexpr char kConnectionFailedText[] =
    "Unable to open a connection with your steno machine.\nPlease make sure the writer is "
    "turned On and the USB cable is firmly connected";

class NothrowAllocator final : public BufferAllocator {
public:
    std::unique_ptr<std::uint8_t[]> Allocate(std::size_t size) override {
        return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]);
    }
};

// The picture file, open read-only from the open to the end of the read.
class PictureFile {
public:
    PictureFile() = default;
    ~PictureFile() { Close(); }
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    // Only an existing regular file is opened: a folder, a device or a pipe is not a
    // picture, and a pipe must not hold the command up.
    bool Open(const std::string& name) {
        if (name.empty() || name.find('\0') != std::string::npos)
            return false;
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            return false;
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            return false;
        }
        fd_ = fd;
        return true;
    }

    // The file's length; false on an error of the system.
    bool Length(std::uint64_t& length) const {
        struct stat info {};
        if (::fstat(fd_, &info) != 0 || info.st_size < 0)
            return false;
        length = static_cast<std::uint64_t>(info.st_size);
        return true;
    }

    // Reads up to `count` bytes; the count read, which is short on an early end of the
    // file or on an error of the system.
    std::size_t Read(std::uint8_t* buffer, std::size_t count) {
        std::size_t total = 0;
        while (total < count) {
            const ssize_t got = ::read(fd_, buffer + total, count - total);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (got == 0)
                break;
            total += static_cast<std::size_t>(got);
        }
        return total;
    }

    void Close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

} // namespace

BufferAllocator& BufferAllocator::Default() {
    static NothrowAllocator allocator;
    return allocator;
}

LoadWorkflow::LoadWorkflow(ActivityLog& log, SettingsStore& settings, Clock& clock)
    : log_(log), settings_(settings), clock_(clock), allocator_(&BufferAllocator::Default()) {}

namespace {

// One run of the Load command: everything it owns, released when it ends.
class LoadCommand {
public:
    LoadCommand(ActivityLog& log, SettingsStore& settings, Clock& clock, BufferAllocator& allocator,
                LoadUserInterface& ui)
        : log_(log), settings_(settings), allocator_(allocator), ui_(ui), link_(clock) {}

    LoadOutcome Run() {
        if (!log_.IsOpen())
            log_.OpenLog();

        link_.Open();
        if (!link_.IsOpen()) {
            Report(kConnectionFailedText, kConnectionFailedText, "Error", MessageIcon::Error);
            log_.CloseLog();
            return LoadOutcome::NotConnected;
        }
        link_.Identify();

        if (DecideTarget() && ReadAndConvert() && Erase())
            WriteBlocks();

        fileBytes_.reset();
        splashImage_.reset();
        screenRaster_.reset();
        link_.Close();
        log_.CloseLog();
        return outcome_;
    }

private:
    // What the user is told, the log is told first.
    void Report(const std::string& logText, const std::string& boxText, const char* caption,
                MessageIcon icon = MessageIcon::None) {
        log_.WriteLog(logText);
        ui_.ShowMessage(boxText, caption, icon);
    }

    // A failure that ends the command; its log line is the box text and a line feed.
    bool Stop(LoadOutcome why, const std::string& text, const char* caption) {
        Report(text + "\n", text, caption);
        outcome_ = why;
        return false;
    }

    bool DecideTarget() {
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
        if (!file_.Open(fileName_))
            return Stop(LoadOutcome::FileNotOpened, "Unable to open " + fileName_ + ".",
                        "File Error");
        const bool converted = ReadAndConvertOpenFile();
        file_.Close();
        return converted;
    }

    bool ReadAndConvertOpenFile() {
        std::uint64_t length = 0;
        if (!file_.Length(length)) {
            // An error of the system is taken like a short read.
            return Stop(LoadOutcome::ReadFailed, "Unable to read all of " + fileName_ + ".",
                        "Read Error");
        }
        // A file longer than a 32-bit length is not cut short to what fits: it is refused
        // like any file too big to hold.
        if (length <= std::numeric_limits<std::uint32_t>::max())
            fileBytes_ = allocator_.Allocate(static_cast<std::size_t>(length));
        if (!fileBytes_)
            return Stop(LoadOutcome::NoMemoryForFile,
                        "Not enough memory to load " + fileName_ + ".", "Memory Error");

        ui_.SetStatusText("Reading Picture...");
        const auto fileLength = static_cast<std::size_t>(length);
        if (file_.Read(fileBytes_.get(), fileLength) != fileLength)
            return Stop(LoadOutcome::ReadFailed, "Unable to read all of " + fileName_ + ".",
                        "Read Error");

        splashImage_ = allocator_.Allocate(LoadWorkflow::kImageBufferSize);
        if (splashImage_)
            screenRaster_ = allocator_.Allocate(LoadWorkflow::kImageBufferSize);
        if (splashImage_ && screenRaster_)
            converter_.reset(new (std::nothrow) CPictureConverter());
        if (!splashImage_ || !screenRaster_ || !converter_)
            return Stop(LoadOutcome::NoMemoryForImage,
                        "Not enough memory for image " + fileName_ + ".", "Memory Error");

        std::memset(splashImage_.get(), 0, SplashHeader::kSize);
        converter_->input = fileBytes_.get();
        converter_->input_size = fileLength;
        converter_->raster = screenRaster_.get();
        ui_.SetStatusText("Converting Picture...");
        if (converter_->Convert()) {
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

        ui_.SetStatusText("Erasing Old Splash Screen...");
        if (!link_.Erase(target_.address, transferLength_))
            return Stop(LoadOutcome::EraseFailed, "Unable to erase old picture.", "Erase Error");
        return true;
    }

    void WriteBlocks() {
        ui_.SetStatusText("Loading New Splash Screen...");
        const std::uint32_t total = transferLength_;
        const std::uint64_t blockSize = link_.MaxBlockSize();
        const auto blocks =
            static_cast<std::uint32_t>(blockSize == 0 ? 0 : (total + blockSize - 1) / blockSize);
        std::uint32_t sent = 0;
        std::uint32_t written = 0;
        ui_.ReportProgress(0, blocks);
        while (sent < total) {
            const std::uint32_t count = std::min(total - sent, link_.MaxBlockSize());
            if (count == 0)
                break;
            if (!link_.WriteBlock(splashImage_.get() + sent, target_.address + sent, count))
                break;
            sent += count;
            ++written;
            ui_.ReportProgress(written, std::max(blocks, written));
        }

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
    BufferAllocator& allocator_;
    LoadUserInterface& ui_;

    CCorvaUsb link_;
    PictureFile file_;
    std::string fileName_;
    std::unique_ptr<std::uint8_t[]> fileBytes_;
    std::unique_ptr<std::uint8_t[]> splashImage_;
    std::unique_ptr<std::uint8_t[]> screenRaster_;
    std::unique_ptr<CPictureConverter> converter_;
    SplashTarget target_;
    std::uint32_t transferLength_ = 0;
    LoadOutcome outcome_ = LoadOutcome::Loaded;
};

} // namespace

LoadOutcome LoadWorkflow::Run(LoadUserInterface& ui) {
    LoadCommand command(log_, settings_, clock_, *allocator_, ui);
    return command.Run();
}

} // namespace glintwell
