#pragma once

#include <cstdint>
#include <optional>

#include <libusb.h>

namespace glintwell {

// What a writer's USB interface looks like: the vendor-specific class with a bulk OUT
// endpoint 0x02 (requests) and a bulk IN endpoint 0x81 (replies). Vendor and product IDs
// play no part.
//
// Common devices share that look (USB-serial adapters have one vendor-specific interface
// with the same two endpoints), so the look alone never makes a device a writer: see
// LibusbBackend.h for the rule.
inline constexpr std::uint8_t kWriterInterfaceClass = 0xFF;
inline constexpr std::uint8_t kWriterOutEndpoint = 0x02;
inline constexpr std::uint8_t kWriterInEndpoint = 0x81;

// True when the interface setting has the writer's class and both bulk endpoints (others
// may be there too).
bool IsWriterInterface(const libusb_interface_descriptor& setting);

// The interface of a configuration that has the writer's look.
struct WriterInterfaceMatch {
    std::uint8_t number = 0;
    // The device has nothing but the writer's look to it: that interface is its only
    // vendor-specific one, and it has the two endpoints and no others.
    bool exact = false;

    bool operator==(const WriterInterfaceMatch&) const = default;
};

// The first interface of `config` whose default setting (alternate setting 0, the one in
// use after claiming) has the writer's look; nothing when none has.
std::optional<WriterInterfaceMatch> FindWriterInterface(const libusb_config_descriptor& config);

// The same, looked up in the device's active configuration (or its first one when the
// device reports none active).
std::optional<WriterInterfaceMatch> FindWriterInterface(libusb_device* device);

} // namespace glintwell
