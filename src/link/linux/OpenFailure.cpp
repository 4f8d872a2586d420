/*
 * Maps each open failure to a fixed message for the user. The switch has no default label, which
 * lets a compiler that checks enum switches report a new enumerator without a message.
 */
#include "OpenFailure.h"

namespace glintwell {

std::string DescribeOpenFailure(UsbOpenFailure failure) {
    switch (failure) {
    case UsbOpenFailure::kNone:
        return "The writer was opened.";
    case UsbOpenFailure::kNotFound:
        return "No writer found: no connected USB device has the writer's interface.\n"
               "Check the cable and that the writer is switched on.";
    case UsbOpenFailure::kNoPermission:
        return "Permission denied: the writer is connected, but this user may not open it.\n"
               "Run 'glintwell-cli devices' for the udev rule that grants access, install it,\n"
               "then unplug the writer and plug it in again.";
    case UsbOpenFailure::kBusy:
        return "The writer is in use by another program. Close that program and try again.";
    case UsbOpenFailure::kAlreadyOpen:
        return "The writer is already open in this program.";
    case UsbOpenFailure::kOther:
        break;
    }
    // Reached by kOther, and by a value outside the enumerators, so a message is returned in every
    // case.
    return "The writer could not be opened.";
}

} // namespace glintwell
