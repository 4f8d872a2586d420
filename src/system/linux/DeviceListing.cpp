// The writers libusb sees on Linux: each candidate's bus, address and IDs, whether it is
// taken for a writer and whether this user may open it, and the udev rule line for it.

#include "DeviceListing.h"

#include <cstdio>

#include "LibusbBackend.h"
#include "NoWriterText.h"
#include "OpenFailure.h"
#include "UdevRule.h"

namespace glintwell {
namespace {

// Open failures without a text of their own, and values with no case here, end in the general
// "cannot be opened".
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

// Formats twice: once to measure, once into a buffer with room for the closing zero, which is then
// dropped. "Bus 001" measures 7, takes 8 bytes and adds 7. The arguments must fit the format
// exactly, so strings go in as c_str().
template <typename... Args> void Append(std::string& out, const char* format, Args... args) {
    const int length = std::snprintf(nullptr, 0, format, args...);
    // Covers a formatting error (negative) and an empty result; both add nothing.
    if (length <= 0)
        return;
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.pop_back();
    out += text;
}

} // namespace

// `ok` is set only when at least one writer was found. Without one, `text` may still list the
// other devices while `problem` says why none was taken, so a caller can show both.
DeviceListing ListWriterDevices() {
    DeviceListing listing;
    const WriterScan scan = LibusbBackend::ListWriters();
    if (!scan.usbAvailable) {
        listing.problem = "USB access is not available on this system.";
        return listing;
    }
    // Counted before anything is printed, because the heading gives the number ahead of the device
    // lines. Two devices with one writer read "2 devices with the writer's interface, 1 taken for
    // a writer:".
    std::size_t writers = 0;
    for (const WriterDevice& d : scan.devices)
        writers += IsWriterStanding(d.standing) ? 1 : 0;

    std::string& out = listing.text;
    if (!scan.devices.empty()) {
        Append(out, "%zu device%s with the writer's interface, %zu taken for a writer%s:\n\n",
               scan.devices.size(), scan.devices.size() == 1 ? "" : "s", writers,
               writers > 1 ? " (load and restore take the one --device names)" : "");
    }
    for (const WriterDevice& d : scan.devices) {
        // The fields are widened to unsigned because the format reads exactly that type. Bus 1,
        // device 5 comes out as "Bus 001 Device 005", and the IDs as four hex digits each.
        Append(out, "Bus %03u Device %03u: ID %04x:%04x, interface %u, ", unsigned{d.bus},
               unsigned{d.address}, unsigned{d.vendorId}, unsigned{d.productId},
               unsigned{d.interfaceNumber});
        switch (d.standing) {
        case DeviceStanding::kWriter:
        // Both kinds count as writers and get the same lines; only the note about the udev rule
        // differs.
        case DeviceStanding::kNamedWriter:
            Append(out, "%s%s\n",
                   d.standing == DeviceStanding::kNamedWriter ? "named the writer by a udev rule, "
                                                              : "",
                   AccessText(d.access));
            Append(out, "  %s\n", UdevRuleFor(d.vendorId, d.productId).c_str());
            // The location is printed a second time inside the option, ready to be copied into a
            // command.
            Append(out, "  connected at %s (--device \"%s\")\n", d.location.c_str(),
                   d.location.c_str());
            break;
        case DeviceStanding::kHeldByDriver:
            Append(out, "in use by driver %s, not a writer\n", d.driver.c_str());
            break;
        case DeviceStanding::kLeftAlone:
            Append(out,
                   "left alone: it has more than the writer's interface. If it is your\n"
                   "  writer, name it the writer with this rule line:\n"
                   "  %s\n",
                   UdevRuleFor(d.vendorId, d.productId).c_str());
            break;
        }
    }
    // The blank line sets the devices listed above apart from whatever is shown after them.
    if (writers == 0) {
        if (!scan.devices.empty())
            out += "\n";
        listing.problem = DescribeNoWriter(scan.devices);
        return listing;
    }
    // Reached only with a writer in the list, so the "rule line" it speaks of has been printed
    // above.
    Append(out,
           "\n"
           "To let the user at the desk open the writer without root, put its rule line into\n"
           "%s (as root), then reload the rules and plug the\n"
           "writer in again:\n"
           "  sudo udevadm control --reload-rules && sudo udevadm trigger\n",
           kUdevRulePath);
    listing.ok = true;
    return listing;
}

} // namespace glintwell
