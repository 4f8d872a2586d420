// glintwell-cli devices: lists the USB devices that look like a writer and the udev rule that
// lets the desktop user open each of them.

#include <cstdio>
#include <optional>

#include "CliSupport.h"
#include "Commands.h"
#include "LibusbBackend.h"
#include "OpenFailure.h"
#include "UdevRule.h"

namespace glintwell::cli {
namespace {

const char kUsage[] =
    "Usage: glintwell-cli devices\n"
    "\n"
    "Lists the connected USB devices that have the writer's interface (vendor-specific class\n"
    "with bulk endpoints 0x02 and 0x81) with their bus, address and vendor:product IDs,\n"
    "whether this user may open them, and for each the udev rule line that grants the user\n"
    "at the desk access to it. The first device listed is the one the program uses.\n"
    "\n"
    "Options:\n"
    "  -h, --help   show this help\n"
    "\n"
    "Exit status:\n"
    "  0  at least one device was found\n"
    "  1  no device was found, or USB access is not available\n"
    "  2  bad option\n";

const char* AccessText(UsbOpenFailure access) {
    switch (access) {
    case UsbOpenFailure::kNone:
        return "this user may open it";
    case UsbOpenFailure::kNoPermission:
        return "permission denied for this user";
    case UsbOpenFailure::kBusy:
        return "in use by another program";
    case UsbOpenFailure::kNotFound:
        return "disconnected while listed";
    case UsbOpenFailure::kAlreadyOpen:
    case UsbOpenFailure::kOther:
        break;
    }
    return "cannot be opened";
}

} // namespace

int RunDevices(int argc, char** argv) {
    if (const std::optional<int> status = RefuseArguments("devices", kUsage, argc, argv))
        return *status;

    const WriterScan scan = LibusbBackend::ListWriters();
    if (!scan.usbAvailable) {
        std::fputs("glintwell-cli devices: USB access is not available on this system.\n", stderr);
        return kExitFailed;
    }
    if (scan.devices.empty()) {
        std::fprintf(stderr, "glintwell-cli devices: %s\n",
                     DescribeOpenFailure(UsbOpenFailure::kNotFound).c_str());
        return kExitFailed;
    }

    std::printf("%zu device%s with the writer's interface (the first is the one used):\n\n",
                scan.devices.size(), scan.devices.size() == 1 ? "" : "s");
    for (const WriterDevice& d : scan.devices) {
        std::printf("Bus %03u Device %03u: ID %04x:%04x, interface %u, %s\n", unsigned{d.bus},
                    unsigned{d.address}, unsigned{d.vendorId}, unsigned{d.productId},
                    unsigned{d.interfaceNumber}, AccessText(d.access));
        std::printf("  %s\n", UdevRuleFor(d.vendorId, d.productId).c_str());
    }
    std::printf("\n"
                "To let the user at the desk open the writer without root, put its rule line into\n"
                "%s (as root), then reload the rules and plug the\n"
                "writer in again:\n"
                "  sudo udevadm control --reload-rules && sudo udevadm trigger\n",
                kUdevRulePath);
    return kExitOk;
}

} // namespace glintwell::cli
