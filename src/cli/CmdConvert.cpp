// glintwell-cli convert: turns a picture (JPEG or PNG) into the writer's splash image and, on
// request, a PNG of the fitted screen picture.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "CPictureConverter.h"
#include "CliSupport.h"
#include "Commands.h"
#include "PictureConversion.h"
#include "PictureReader.h"
#include "PrefaultedBuffers.h"
#include "QuotedName.h"
#include "ScreenRaster.h"
#include "SplashImage.h"
#include "SystemFiles.h"
#include "Utf8Path.h"

namespace glintwell::cli {
namespace {

const char kUsage[] =
    "Usage: glintwell-cli convert PICTURE -o SPLASH.bin [--format 3|5] [--png PICTURE.png]\n"
    "                             [--fit fit|fill] [--background black|white|edge|#RRGGBB]\n"
    "                             [--dither none|ordered|diffuse]\n"
    "\n"
    "Decodes a picture, fits it centred with black margins into the writer's 800 x 480\n"
    "screen (or as --fit, --background and --dither say), and writes the splash image\n"
    "the writer stores as its power-on picture.\n"
    "\n" GLINTWELL_CLI_PICTURES "\n"
    "Options:\n"
    "  -o, --output SPLASH.bin  where to write the splash image (required)\n"
    "  --format 3|5             pixel format: 3 = 18-bit pixels in three bytes\n"
    "                           (1,152,128 bytes), 5 = 16-bit 5-6-5 pixels in two bytes\n"
    "                           (768,128 bytes); default 5\n"
    "  --png PICTURE.png        also write the fitted 800 x 480 picture as a PNG (its\n"
    "                           colours before they are cut to the writer's bits)\n"
    GLINTWELL_CLI_FIT_OPTIONS
    "  -h, --help               show this help\n"
    "\n"
    "Output files are replaced whole or left untouched, and all of them or none: when\n"
    "one of them cannot be written, none is.\n"
    "\n"
    "Exit status:\n"
    "  0  done\n"
    "  1  the picture could not be converted (not a picture it takes, or damaged)\n"
    "  2  bad option or missing argument\n"
    "  3  the picture file could not be read\n"
    "  4  an output file could not be written\n";

struct ConvertOptions {
    std::string picture;
    std::string splash;
    std::string png;
    std::uint32_t format = kPixelFormat16Bit;
    FitOptions fit;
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
        const bool is_fit = IsFitOption(s.name);
        if (!is_output && !is_format && !is_png && !is_fit)
            return "unknown option '" + std::string(s.name) + "'";

        std::string value;
        if (s.has_value) {
            value = s.value;
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            return "option " + std::string(s.name) + " needs a value";
        }
        if (is_fit) {
            if (std::string problem = ReadFitOption(s.name, value, opt.fit); !problem.empty())
                return problem;
            continue;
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

// Why a picture file could not be read, in words: for a file that did not open, the
// platform's own reason, as the windows give it.
std::string ReadProblem(PictureReadResult result, const PictureFile& file) {
    switch (result) {
    case PictureReadResult::NotOpened:
        if (std::string why = file.OpenFailure(); !why.empty())
            return why;
        return "it cannot be opened";
    case PictureReadResult::NoMemory:
        return "not enough memory for it (or larger than 1 GiB)";
    case PictureReadResult::ReadFailed:
        return "it could not be read whole";
    case PictureReadResult::Read:
        break;
    }
    return "";
}

int WriteError(const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "glintwell-cli convert: cannot write %s: %s\n", path.c_str(),
                 reason.c_str());
    return kExitWriteFailed;
}

// A name beside `path` that no file has yet, for an output that is not complete.
std::string UnusedNameBeside(const std::string& path) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = path + ".part" + std::to_string(random() % 1000000u);
        std::error_code error;
        if (!std::filesystem::exists(PathFromUtf8(name), error) && !error)
            return name;
    }
    return path + ".part";
}

// The splash image and the PNG, both or neither: each is written whole under a name of its
// own beside its target first, and only when both are there do they take their targets'
// names. Existing targets stay untouched when anything fails before that.
int SaveBoth(const ConvertOptions& opt, std::span<const std::uint8_t> splash,
             std::span<const std::uint8_t> raster) {
    const std::string pngPart = UnusedNameBeside(opt.png);
    if (const std::string e = SaveRasterPng(pngPart, raster); !e.empty())
        return WriteError(opt.png, e);
    const std::string splashPart = UnusedNameBeside(opt.splash);
    std::error_code ignored;
    if (const std::string e = platform::SaveFileWhole(splashPart, splash); !e.empty()) {
        std::filesystem::remove(PathFromUtf8(pngPart), ignored);
        return WriteError(opt.splash, e);
    }
    std::error_code error;
    std::filesystem::rename(PathFromUtf8(splashPart), PathFromUtf8(opt.splash), error);
    if (error) {
        std::filesystem::remove(PathFromUtf8(pngPart), ignored);
        std::filesystem::remove(PathFromUtf8(splashPart), ignored);
        return WriteError(opt.splash, error.message());
    }
    std::filesystem::rename(PathFromUtf8(pngPart), PathFromUtf8(opt.png), error);
    if (error) {
        std::filesystem::remove(PathFromUtf8(pngPart), ignored);
        return WriteError(opt.png, error.message());
    }
    return kExitOk;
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

    opt.picture = NameAsFound(opt.picture);
    // The large buffers (the file's bytes, the raster, the splash image, and the
    // converter's working rows and ring of at most a few MiB) find their pages present,
    // made so in one go, instead of faulting them in one by one.
    std::error_code sizeError;
    const std::uintmax_t fileSize =
        std::filesystem::file_size(PathFromUtf8(opt.picture), sizeError);
    if (!sizeError && fileSize <= kMaxPictureBytes)
        platform::WarmHeap(static_cast<std::size_t>(fileSize) + kRasterBytes +
                           SplashImageSize(opt.format) + kConverterWorkingBytes);
    BufferAllocator& allocator = platform::PrefaultingAllocator();
    PictureBytes picture;
    const std::unique_ptr<PictureFile> file = platform::NewPictureFile();
    const PictureReadResult read = ReadPictureFile(*file, opt.picture, allocator, picture);
    if (read != PictureReadResult::Read) {
        std::fprintf(stderr, "glintwell-cli convert: cannot read %s: %s\n",
                     Quoted(opt.picture).c_str(), ReadProblem(read, *file).c_str());
        return kExitUnreadable;
    }

    const std::unique_ptr<std::uint8_t[]> rasterBuffer = allocator.Allocate(kRasterBytes);
    const std::size_t splashSize = SplashImageSize(opt.format);
    // The file's buffer, freed after the conversion, is not there yet to be reused.
    std::unique_ptr<std::uint8_t[]> splashBuffer = allocator.Allocate(splashSize);
    if (!rasterBuffer || !splashBuffer) {
        std::fprintf(stderr, "glintwell-cli convert: not enough memory\n");
        return kExitFailed;
    }
    const std::span<std::uint8_t> raster(rasterBuffer.get(), kRasterBytes);
    std::fill(raster.begin(), raster.end(), std::uint8_t{0});
    auto converter = std::make_unique<CPictureConverter>(allocator);
    const PictureConversion conversion =
        ConvertPicture(picture.Bytes(), raster, file->Decoders(), *converter, opt.fit.choice);
    if (!conversion.converted) {
        std::fprintf(stderr, "Problem converting image %s.\n", opt.picture.c_str());
        // Why, on a line of its own, so the first line stays the window's message.
        if (!conversion.refusal.empty())
            std::fprintf(stderr, "%s\n", conversion.refusal.c_str());
        return kExitFailed;
    }
    picture = PictureBytes();

    const std::span<std::uint8_t> splash(splashBuffer.get(), splashSize);
    std::fill(splash.begin(), splash.end(), std::uint8_t{0});
    const std::size_t length =
        BuildSplashImage(raster, opt.format, splash, opt.fit.choice.dither, conversion.picture);
    if (length == 0 || length != splash.size()) {
        std::fprintf(stderr, "glintwell-cli convert: could not build the splash image\n");
        return kExitFailed;
    }

    if (opt.png.empty()) {
        if (const std::string e = platform::SaveFileWhole(opt.splash, splash); !e.empty())
            return WriteError(opt.splash, e);
        return kExitOk;
    }
    try {
        return SaveBoth(opt, splash, raster);
    } catch (const std::exception& e) {
        // A name the file system calls cannot take in the system's narrow encoding.
        return WriteError(opt.splash, e.what());
    }
}

} // namespace glintwell::cli
