#pragma once

#include <cstdint>
#include <string>

namespace glintwell {

// Where the rule that grants the desktop user access to the writer belongs.
inline constexpr const char* kUdevRulePath = "/etc/udev/rules.d/70-glintwell.rules";

// The udev rule line that lets the user at the desk open the USB device with these IDs:
// SUBSYSTEM=="usb", ATTRS{idVendor}=="abcd", ATTRS{idProduct}=="1234", MODE="0660",
// TAG+="uaccess"
std::string UdevRuleFor(std::uint16_t vendorId, std::uint16_t productId);

} // namespace glintwell
