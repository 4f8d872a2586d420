// glintwell-cli convert: turns a JPEG into the writer's splash image and, on request, a PNG
// of the fitted screen picture.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CPictureConverter.h"
#include "CliSupport.h"
#include "Commands.h"
#include "ScreenRaster.h"
#include "SplashImage.h"

namespace glintwell::cli {
namespace {

// Larger files are refused rather than read into memory: no baseline picture the writer
// could show comes anywhere near this.
constexpr std::size_t kMaxPictureBytes = std::size_t{1} << 30;

const char kUsage[] =
    "Usage: glintwell-cli convert PICTURE.jpg -o SPLASH.bin [--format 3|5] [--png PICTURE.png]\n"
    "\n"
    "Decodes a baseline JPEG, fits it centred with black margins into the writer's\n"
    "800 x 480 screen, and writes the splash image the writer stores as its power-on\n"
    "picture.\n"
    "\n"
    "Options:\n"
    "  -o, --output SPLASH.bin  where to write the splash image (required)\n"
    "  --format 3|5             pixel format: 3 = 18-bit pixels in three bytes\n"
    "                           (1,152,128 bytes), 5 = 16-bit 5-6-5 pixels in two bytes\n"
    "                           (768,128 bytes); default 5\n"
    "  --png PICTURE.png        also write the fitted 800 x 480 picture as a PNG\n"
    "  -h, --help               show this help\n"
    "\n"
    "Output files are replaced whole or left untouched.\n"
    "\n"
    "Exit status:\n"
    "  0  done\n"
    "  1  the picture could not be converted (not a baseline JPEG, or damaged)\n"
    "  2  bad option or missing argument\n"
    "  3  the picture file could not be read\n"
    "  4  an output file could not be written\n";

struct ConvertOptions {
    std::string picture;
    std::string splash;
    std::string png;
    std::uint32_t format = kPixelFormat16Bit;
    bool help = false;
};

// Fills `opt` from the arguments; returns an empty string or what is wrong with them.
std::string ParseArguments(int argc, char** argv, ConvertOptions& opt) {
    bool only_files = false;
    bool have_output = false, have_format = false, have_png = false;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!only_files && arg == "--") {
            only_files = true;
            continue;
        }
        if (only_files || arg.empty() || arg[0] != '-' || arg == "-") {
            if (!opt.picture.empty())
                return "unexpected argument '" + std::string(arg) + "' (one picture at a time)";
            if (arg.empty())
                return "the picture's file name is empty";
            opt.picture = arg;
            continue;
        }
        const SplitOption s = Split(arg);
        if (s.name == "-h" || s.name == "--help") {
            if (s.has_value)
                return "option --help takes no value";
            opt.help = true;
            continue;
        }
        const bool is_output = s.name == "-o" || s.name == "--output";
        const bool is_format = s.name == "--format";
        const bool is_png = s.name == "--png";
        if (!is_output && !is_format && !is_png)
            return "unknown option '" + std::string(s.name) + "'";

        std::string value;
        if (s.has_value) {
            value = s.value;
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            return "option " + std::string(s.name) + " needs a value";
        }
        bool& seen = is_output ? have_output : (is_format ? have_format : have_png);
        if (seen)
            return "option " + std::string(s.name) + " given more than once";
        seen = true;

        if (is_format) {
            if (value == "3")
                opt.format = kPixelFormat18Bit;
            else if (value == "5")
                opt.format = kPixelFormat16Bit;
            else
                return "pixel format must be 3 or 5, not '" + value + "'";
        } else {
            if (value.empty())
                return "option " + std::string(s.name) + " needs a file name";
            (is_output ? opt.splash : opt.png) = value;
        }
    }
    if (opt.help)
        return {};
    if (opt.picture.empty())
        return "missing the picture to convert";
    if (opt.splash.empty())
        return "missing -o SPLASH.bin (where to write the splash image)";
    return {};
}

// A file's bytes, read whole into one buffer that is not cleared first.
struct FileBytes {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
    std::span<const std::uint8_t> Bytes() const { return {data.get(), size}; }
};

// Reads the whole file, however long it says it is, up to kMaxPictureBytes: in one read
// into a buffer of the size the file has, growing only if the file grows meanwhile (or is
// not a regular file). Returns an empty string or the reason it could not be read.
std::string ReadWholeFile(const std::string& path, FileBytes& file) {
    struct Descriptor {
        int fd;
        ~Descriptor() {
            if (fd >= 0)
                ::close(fd);
        }
    } const descriptor{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    const int fd = descriptor.fd;
    if (fd < 0)
        return std::strerror(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return std::strerror(EISDIR);
    std::size_t capacity = 65536;
    if (S_ISREG(st.st_mode)) {
        if (static_cast<std::uint64_t>(st.st_size) > kMaxPictureBytes)
            return "the file is larger than 1 GiB";
        // One byte more, so the end of the file is seen without growing the buffer.
        capacity = static_cast<std::size_t>(st.st_size) + 1;
    }
    file.data.reset(new (std::nothrow) std::uint8_t[capacity]);
    file.size = 0;
    if (!file.data)
        return "not enough memory";
    for (;;) {
        if (file.size == capacity) {
            if (capacity > kMaxPictureBytes)
                return "the file is larger than 1 GiB";
            const std::size_t grown = std::min(capacity * 2, kMaxPictureBytes + 1);
            std::unique_ptr<std::uint8_t[]> bigger(new (std::nothrow) std::uint8_t[grown]);
            if (!bigger)
                return "not enough memory";
            std::memcpy(bigger.get(), file.data.get(), file.size);
            file.data = std::move(bigger);
            capacity = grown;
        }
        const ssize_t got = ::read(fd, file.data.get() + file.size, capacity - file.size);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::strerror(errno);
        }
        if (got == 0)
            break;
        file.size += static_cast<std::size_t>(got);
    }
    return {};
}

int WriteError(const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "glintwell-cli convert: cannot write %s: %s\n", path.c_str(),
                 reason.c_str());
    return kExitWriteFailed;
}

} // namespace

int RunConvert(int argc, char** argv) {
    ConvertOptions opt;
    const std::string problem = ParseArguments(argc, argv, opt);
    if (!problem.empty())
        return UsageError("convert", problem);
    if (opt.help) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }

    FileBytes jpeg;
    const std::string unreadable = ReadWholeFile(opt.picture, jpeg);
    if (!unreadable.empty()) {
        std::fprintf(stderr, "glintwell-cli convert: cannot read %s: %s\n", opt.picture.c_str(),
                     unreadable.c_str());
        return kExitUnreadable;
    }

    std::vector<std::uint8_t> raster(kRasterBytes, 0);
    auto converter = std::make_unique<CPictureConverter>();
    if (!converter->Convert(jpeg.Bytes(), raster)) {
        std::fprintf(stderr, "Problem converting image %s.\n", opt.picture.c_str());
        return kExitFailed;
    }
    jpeg = FileBytes();

    std::vector<std::uint8_t> splash(SplashImageSize(opt.format), 0);
    const std::size_t length = BuildSplashImage(raster, opt.format, splash);
    if (length == 0 || length != splash.size()) {
        std::fprintf(stderr, "glintwell-cli convert: could not build the splash image\n");
        return kExitFailed;
    }

    if (const std::string e = SaveFileWhole(opt.splash, splash); !e.empty())
        return WriteError(opt.splash, e);
    if (!opt.png.empty()) {
        if (const std::string e = SaveRasterPng(opt.png, raster); !e.empty())
            return WriteError(opt.png, e);
    }
    return kExitOk;
}

} // namespace glintwell::cli
