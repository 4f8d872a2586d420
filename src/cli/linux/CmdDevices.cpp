// glintwell-cli devices: lists the USB devices that look like a writer, which of them the
// program takes for a writer and why it leaves the others alone, and the udev rule that lets
// the desktop user open each writer.

#include <cstdio>
#include <optional>

#include "CliSupport.h"
#include "Commands.h"
#include "DeviceListing.h"

namespace glintwell::cli {
namespace {

const char kUsage[] =
    "Usage: glintwell-cli devices\n"
    "\n"
    "Lists the connected USB devices that have the writer's interface (vendor-specific class\n"
    "with bulk endpoints 0x02 and 0x81) with their bus, address and vendor:product IDs.\n"
    "A device is taken for a writer only when that interface is its only vendor-specific\n"
    "interface and has no other endpoints, or when a udev rule names it the writer\n"
    "(ENV{GLINTWELL_WRITER}=\"1\"); an interface that a kernel driver holds is never a\n"
    "writer's. For each writer it says whether this user may open it and gives the udev rule\n"
    "line that grants the user at the desk access to it and names it the writer, and where\n"
    "it is connected (bus and ports). When more than one writer is connected, load and\n"
    "restore take the one named with --device and that location. Nothing is sent to any\n"
    "device.\n"
    "\n"
    "Options:\n"
    "  -h, --help   show this help\n"
    "\n"
    "Exit status:\n"
    "  0  at least one writer was found\n"
    "  1  no writer was found, or USB access is not available\n"
    "  2  bad option\n";

} // namespace

int RunDevices(int argc, char** argv) {
    if (const std::optional<int> status = RefuseArguments("devices", kUsage, argc, argv))
        return *status;
    const DeviceListing listing = ListWriterDevices();
    std::fputs(listing.text.c_str(), stdout);
    if (!listing.ok) {
        std::fflush(stdout);
        std::fprintf(stderr, "glintwell-cli devices: %s\n", listing.problem.c_str());
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace glintwell::cli
