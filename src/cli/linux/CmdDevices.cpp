// glintwell-cli devices: lists the USB devices that look like a writer, which of them the
// program takes for a writer and why it leaves the others alone, and the udev rule that lets
// the desktop user open each writer.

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
    "with bulk endpoints 0x02 and 0x81) with their bus, address and vendor:product IDs.\n"
    "A device is taken for a writer only when that interface is its only vendor-specific\n"
    "interface and has no other endpoints, or when a udev rule names it the writer\n"
    "(ENV{GLINTWELL_WRITER}=\"1\"); an interface that a kernel driver holds is never a\n"
    "writer's. For each writer it says whether this user may open it and gives the udev rule\n"
    "line that grants the user at the desk access to it and names it the writer; the first\n"
    "writer listed is the one the program uses. Nothing is sent to any device.\n"
    "\n"
    "Options:\n"
    "  -h, --help   show this help\n"
    "\n"
    "Exit status:\n"
    "  0  at least one writer was found\n"
    "  1  no writer was found, or USB access is not available\n"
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
    std::size_t writers = 0;
    for (const WriterDevice& d : scan.devices)
        writers += IsWriterStanding(d.standing) ? 1 : 0;

    if (!scan.devices.empty()) {
        std::printf("%zu device%s with the writer's interface, %zu taken for a writer%s:\n\n",
                    scan.devices.size(), scan.devices.size() == 1 ? "" : "s", writers,
                    writers > 1 ? " (the first is the one used)" : "");
    }
    for (const WriterDevice& d : scan.devices) {
        std::printf("Bus %03u Device %03u: ID %04x:%04x, interface %u, ", unsigned{d.bus},
                    unsigned{d.address}, unsigned{d.vendorId}, unsigned{d.productId},
                    unsigned{d.interfaceNumber});
        switch (d.standing) {
        case DeviceStanding::kWriter:
        case DeviceStanding::kNamedWriter:
            std::printf("%s%s\n", d.standing == DeviceStanding::kNamedWriter
                                      ? "named the writer by a udev rule, "
                                      : "",
                        AccessText(d.access));
            std::printf("  %s\n", UdevRuleFor(d.vendorId, d.productId).c_str());
            break;
        case DeviceStanding::kHeldByDriver:
            std::printf("in use by driver %s, not a writer\n", d.driver.c_str());
            break;
        case DeviceStanding::kLeftAlone:
            std::printf("left alone: it has more than the writer's interface. If it is your\n"
                        "  writer, name it the writer with this rule line:\n"
                        "  %s\n",
                        UdevRuleFor(d.vendorId, d.productId).c_str());
            break;
        }
    }
    if (writers == 0) {
        if (!scan.devices.empty())
            std::fputs("\n", stdout);
        std::fflush(stdout);
        std::fprintf(stderr, "glintwell-cli devices: %s\n",
                     DescribeOpenFailure(UsbOpenFailure::kNotFound).c_str());
        return kExitFailed;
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
