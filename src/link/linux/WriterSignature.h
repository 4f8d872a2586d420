#pragma once

#include <cstdint>
#include <optional>

#include <libusb.h>

namespace glintwell {

// What makes a USB device a writer: an interface of the vendor-specific class with a bulk
// OUT endpoint 0x02 (requests) and a bulk IN endpoint 0x81 (replies). Vendor and product
// IDs play no part.
inline constexpr std::uint8_t kWriterInterfaceClass = 0xFF;
inline constexpr std::uint8_t kWriterOutEndpoint = 0x02;
inline constexpr std::uint8_t kWriterInEndpoint = 0x81;

// True when the interface setting has the writer's class and both bulk endpoints.
bool IsWriterInterface(const libusb_interface_descriptor& setting);

// The number of the first interface of `config` whose default setting (alternate setting 0,
// the one in use after claiming) is the writer's interface.
std::optional<std::uint8_t> FindWriterInterface(const libusb_config_descriptor& config);

// The writer's interface number on `device`, looked up in its active configuration (or its
// first one when the device reports none active); nothing when the device is no writer.
std::optional<std::uint8_t> FindWriterInterface(libusb_device* device);

} // namespace glintwell
