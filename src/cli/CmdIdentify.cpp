// glintwell-cli identify: connects to the writer, asks what it is and tells whether and
// where it takes a splash picture.

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CCorvaUsb.h"
#include "CliSupport.h"
#include "Commands.h"
#include "OpenWriter.h"
#include "SimulateOption.h"
#include "SplashCapability.h"
#include "WriterIdentity.h"
#include "WriterModels.h"

namespace glintwell::cli {
namespace {

// Goes to stdout whole when --help is given, with exit status 0. The options and statuses are kept
// here by hand, so a change in ParseArguments or RunIdentify needs the matching change in this
// text.
const char kUsage[] =
    "Usage: glintwell-cli identify [--simulate TYPE] [--device LOCATION]\n"
    "\n"
    "Connects to the writer on the USB cable, asks it what it is and prints its model name,\n"
    "type number, variant values and the largest block the link writes to it at once, and\n"
    "whether it takes a splash picture: at which address and in which pixel format (for the\n"
    "types that keep the picture in their memory region 3 the writer is asked for that\n"
    "region's address). Nothing is written to the writer.\n"
    "\n"
    "Options:\n"
    "  --simulate TYPE   ask a simulated writer of this type number instead\n"
    "  --simulate-fresh TYPE\n"
    "                    the same, with a simulated writer that starts empty\n"
    "  --device LOCATION ask the writer connected there (as 'glintwell-cli devices' or the\n"
    "                    list of exit status 8 names it); needed when more than one writer\n"
    "                    is connected\n"
    "  -h, --help        show this help\n"
    "\n"
    "Exit status:\n"
    "  0  the writer was identified (whether or not it takes a splash picture)\n"
    "  1  no writer, or it did not identify itself\n"
    "  2  bad option or missing argument\n"
    "  5  the writer is connected but this user may not open it\n"
    "  8  more than one writer is connected: they are listed with their models and where\n"
    "     they are connected; choose one with --device\n";

// Without simulateType the writer on the cable is asked. An empty device means no location was
// named, and RunIdentify then looks for the writer itself.
struct IdentifyOptions {
    std::optional<std::uint32_t> simulateType;
    bool simulateFresh = false;
    std::string device;
    bool help = false;
};

// Fills `opt` from the arguments; returns an empty string or what is wrong with them.
std::string ParseArguments(int argc, char** argv, IdentifyOptions& opt) {
    const std::vector<std::string_view> args = ArgumentViews(argc, argv, 0);
    // Declared outside the loop so that one object is handed to ReadSimulateOption for the whole
    // command line, with what earlier arguments left in it.
    SimulateOption simulate;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // A true result only says that the argument was a simulate option; whether it was a good
        // one is told by simulate.problem, so that must be looked at before the type is taken.
        if (ReadSimulateOption(args, i, simulate)) {
            if (!simulate.problem.empty())
                return simulate.problem;
            opt.simulateType = simulate.type;
            opt.simulateFresh = simulate.fresh;
            continue;
        }
        const SplitOption s = Split(arg);
        const std::string_view name = s.name;
        // Help given with a value doesn't match here and ends as an unknown option. Parsing goes
        // on after a match, so a bad argument later on still wins over the help text.
        if ((name == "-h" || name == "--help") && !s.has_value) {
            opt.help = true;
            continue;
        }
        if (name == "--device") {
            if (std::string problem = ReadDeviceOption(s, args, i, opt.device); !problem.empty())
                return problem;
            continue;
        }

        // A lone "-" counts as an argument, not as an option. The option message names only the
        // part before any value, the argument message the whole text.
        if (arg.starts_with("-") && arg != "-")
            return "unknown option '" + std::string(name) + "'";
        return "unexpected argument '" + std::string(arg) + "'";
    }
    return {};
}

// Only format 3 is told apart; any other number gets the 5-6-5 text.
const char* PixelFormatText(std::uint32_t format) {
    return format == 3 ? "18-bit pixels in three bytes" : "16-bit 5-6-5 pixels in two bytes";
}

// The order of the cases matters: acceptance first, then a writer that was asked for its region
// and gave no usable address, and last a type that takes no picture at all.
void PrintSplashCapability(const WriterIdentity& id) {
    const SplashTarget& target = id.target;
    // Printed before the verdict and whatever it is, so that after a "no" the user still sees the
    // address and flag the writer gave.
    if (id.asksRegion)
        std::printf("Memory region %" PRIu32 ":    address 0x%08" PRIX32 ", flag %" PRIu32 "\n",
                    kSplashRegion, id.regionAddress, id.regionFlag);
    if (target.accepted) {
        std::printf("Splash screen:      yes, at 0x%08" PRIX32 " in pixel format %" PRIu32
                    " (%s)\n",
                    target.address, target.pixelFormat, PixelFormatText(target.pixelFormat));
    } else if (id.asksRegion) {
        std::printf("Splash screen:      no, the writer gives no usable address for memory "
                    "region %" PRIu32 "\n",
                    kSplashRegion);
    } else {
        const std::string name(ModelName(target.judgedType));
        std::printf("Splash screen:      no, %s doesn't support loading of splash screen at "
                    "this time.\n",
                    name.c_str());
    }
}

} // namespace

// Parses, settles which device to ask, then leaves the asking to IdentifyWriter and the printing
// and exit status to PrintIdentity.
int RunIdentify(int argc, char** argv) {
    IdentifyOptions opt;
    const std::string problem = ParseArguments(argc, argv, opt);
    if (!problem.empty())
        return UsageError("identify", problem);
    if (opt.help) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }

    WriterConnection writer(opt.simulateType, opt.simulateFresh);
    // Comes before the first use of the transport. The two flags are the ones load fills with its
    // verify and record-pictures options; identify has neither.
    writer.Record("identify", false, false);
    // A copy, because the search below may fill it in, while the failure report at the end needs
    // the location as the user gave it.
    std::string device = opt.device;
    if (device.empty()) {
        // Several devices that may be the writer: each is asked the identify, and the one
        // writer among them is the one described; between writers the user chooses.
        const std::vector<std::string> locations = writer.Transport().Backend().WriterLocations();
        // With one location or none there is nothing to choose, so the extra round of identify
        // requests is left out and device stays empty.
        if (locations.size() > 1) {
            // Lives only in this block, so it is gone before IdentifyWriter uses the same
            // transport.
            CCorvaUsb link(writer.Transport(), writer.WaitClock());
            const std::vector<WriterFound> found = FindWriters(link, locations);
            if (found.size() > 1) {
                std::fputs("glintwell-cli identify: more than one writer is connected; choose "
                           "one with --device:\n",
                           stderr);
                // Each line starts with the option ready to be copied, quoted because a location
                // may hold spaces. The temporary string behind c_str() lasts until the call
                // returns.
                for (const WriterFound& w : found)
                    std::fprintf(stderr, "  --device \"%s\"   %s (type %" PRIu32 ")\n",
                                 w.location.c_str(), std::string(ModelName(w.writer.type)).c_str(),
                                 w.writer.type);
                return kExitChooseWriter;
            }
            // If three locations are listed and one answers as a writer, that one is used. If none
            // does, device stays empty and IdentifyWriter still runs, so the failure is reported
            // in the usual way.
            if (found.size() == 1)
                device = found.front().location;
        }
    }
    const int status =
        PrintIdentity(IdentifyWriter(writer.Transport(), writer.WaitClock(), device),
                      writer.Simulated() != nullptr);
    // This value is a signal from PrintIdentity that the connection failed; it is turned into a
    // proper exit status below instead of being returned.
    if (status != kIdentifyNotOpened)
        return status;
    ReportNoWriterAt(opt.device);
    return writer.ReportOpenFailure(kExitFailed);
}

// Also used by replay, which passes an identity read from a played-back writer. The checks go in
// the order of the exchange: opened, then identified, and only then are the values printed.
int PrintIdentity(const WriterIdentity& id, bool simulated) {
    if (!id.opened) {
        std::fputs("glintwell-cli identify: cannot connect to the writer.\n", stderr);
        return kIdentifyNotOpened;
    }
    if (!id.identified) {
        // A nonzero result means the request itself failed; zero with no identity means that it
        // went through and the writer turned it down.
        std::fputs(id.identifyResult != 0
                       ? "glintwell-cli identify: the writer did not answer the identify request.\n"
                       : "glintwell-cli identify: the writer refused the identify request.\n",
                   stderr);
        return kExitFailed;
    }

    if (simulated)
        std::puts("Writer:             simulated");
    const std::string model(ModelName(id.type));
    std::printf("Model:              %s\n", model.c_str());
    std::printf("Type:               %" PRIu32 "\n", id.type);
    std::printf("Variant number:     %" PRIu32 "\n", id.variant);
    std::printf("Variant flag:       %" PRIu32 "\n", id.flag);
    // Type 16 gets this line, type 15 does not.
    if (id.type >= 16)
        std::printf("Extra value:        %" PRIu32 "\n", id.extra);
    std::printf("Maximum block size: %" PRIu32 " bytes\n", id.maxBlockSize);
    PrintSplashCapability(id);
    // Empties the stdout buffer here so that what a caller prints to stderr next, such as replay's
    // verdict, comes after the description.
    std::fflush(stdout);
    return kExitOk;
}

} // namespace glintwell::cli
