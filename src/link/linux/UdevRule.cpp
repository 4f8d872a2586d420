/*
 * Formats the rule with both IDs as four lowercase hex digits, as sysfs shows them: 0x403 becomes
 * "0403". The property name must stay equal to kWriterProperty.
 */
#include "UdevRule.h"

#include <cstdio>

namespace glintwell {

std::string UdevRuleFor(std::uint16_t vendorId, std::uint16_t productId) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "SUBSYSTEM==\"usb\", ATTRS{idVendor}==\"%04x\", ATTRS{idProduct}==\"%04x\", "
                  "MODE=\"0660\", TAG+=\"uaccess\", ENV{GLINTWELL_WRITER}=\"1\"",
                  static_cast<unsigned>(vendorId), static_cast<unsigned>(productId));
    return line;
}

} // namespace glintwell
