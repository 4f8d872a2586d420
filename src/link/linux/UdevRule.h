#pragma once

#include <cstdint>
#include <string>

namespace glintwell {

// Where the rule that grants the desktop user access to the writer belongs.
inline constexpr const char* kUdevRulePath = "/etc/udev/rules.d/70-glintwell.rules";

// The udev rule line that lets the user at the desk open the USB device with these IDs and
// names it the writer (the program then takes it even when it has more to it than the
// writer's interface):
// SUBSYSTEM=="usb", ATTRS{idVendor}=="abcd", ATTRS{idProduct}=="1234", MODE="0660",
// TAG+="uaccess", ENV{GLINTWELL_WRITER}="1"
std::string UdevRuleFor(std::uint16_t vendorId, std::uint16_t productId);

} // namespace glintwell
