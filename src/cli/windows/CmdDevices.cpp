// glintwell-cli devices on Windows: lists the device interfaces of the writer's interface
// class that are present.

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
    "Lists the writers connected to this computer: the device interface path of each\n"
    "device of the writer's interface class {A16FB5B8-E015-4FB6-BB7A-9CC12E6896AD}. When\n"
    "more than one is connected, load and restore take the one named with --device and its\n"
    "path.\n"
    "\n"
    "Exit status:\n"
    "  0  the list was made (it may be empty)\n"
    "  1  Windows could not list the writers\n"
    "  2  bad option or argument\n";

} // namespace

// RefuseArguments gives a status when the command line has already settled the outcome, and the
// command ends with it; without one the listing runs.
int RunDevices(int argc, char** argv) {
    if (const std::optional<int> status = RefuseArguments("devices", kUsage, argc, argv))
        return *status;
    const DeviceListing listing = ListWriterDevices();
    // Printed before the outcome is looked at, so that a listing that failed still shows the text
    // it carries.
    std::fputs(listing.text.c_str(), stdout);
    if (!listing.ok) {
        // stdout may be buffered while stderr is not; flushing first keeps the listing ahead of
        // the problem when both go to the same place.
        std::fflush(stdout);
        std::fprintf(stderr, "glintwell-cli devices: %s\n", listing.problem.c_str());
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace glintwell::cli
