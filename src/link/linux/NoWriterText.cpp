/*
 * Builds the text shown when no writer could be taken, from a list of devices with their
 * standings. Each passed-over device adds a paragraph that begins with its own line feed, so the
 * paragraphs can be joined straight onto the heading.
 */
#include "NoWriterText.h"

#include <cstdio>

namespace glintwell {
namespace {

// "Bus 001 Device 002 (ID 0403:6001)".
std::string DeviceName(const WriterDevice& device) {
    // The longest result, "Bus 255 Device 255 (ID ffff:ffff)", has 33 characters, so nothing is
    // cut off.
    char text[64];
    std::snprintf(text, sizeof text, "Bus %03u Device %03u (ID %04x:%04x)", unsigned{device.bus},
                  unsigned{device.address}, unsigned{device.vendorId},
                  unsigned{device.productId});
    return text;
}

} // namespace

std::string DescribeNoWriter(const std::vector<WriterDevice>& lookalikes) {
    std::string text;
    for (const WriterDevice& device : lookalikes) {
        switch (device.standing) {
        case DeviceStanding::kHeldByDriver:
            text += "\n" + DeviceName(device) + " has the writer's interface, but it is held by " +
                    device.driver + ": not a writer.";
            break;
        case DeviceStanding::kLeftAlone:
            text += "\n" + DeviceName(device) +
                    " has the writer's interface among others and is left alone until a udev "
                    "rule names it the writer ('glintwell-cli devices' gives the rule line).";
            break;
        case DeviceStanding::kWriter:
        case DeviceStanding::kNamedWriter:
            break;
        }
    }
    // Entries with a writer standing add no text, so a list of only those ends here just as an
    // empty list does.
    if (text.empty())
        return DescribeOpenFailure(UsbOpenFailure::kNotFound);
    return "No writer found:" + text + "\nCheck the cable and that the writer is switched on.";
}

} // namespace glintwell
