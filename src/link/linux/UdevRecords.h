#pragma once

// What udev knows of the USB devices that neither their descriptors nor libusb tell: which
// kernel driver holds each interface (the interface's "driver" link in sysfs), and whether
// the user has named the device a writer with a udev rule that sets GLINTWELL_WRITER=1.
// Read without opening any device, so it holds for devices this user may not open too.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace glintwell {

// The udev property a rule sets to name a device the writer.
inline constexpr char kWriterProperty[] = "GLINTWELL_WRITER";

struct UdevUsbRecord {
    std::uint8_t bus = 0;
    std::uint8_t address = 0;
    bool namedWriter = false;                       // GLINTWELL_WRITER is "1"
    std::map<std::uint8_t, std::string> drivers;    // interface number -> kernel driver
};

class UdevRecords {
public:
    // Every USB device udev lists now; none when udev cannot be asked.
    static UdevRecords Read();

    // The record of the device at `bus` and `address`, or null when udev has none.
    const UdevUsbRecord* Find(std::uint8_t bus, std::uint8_t address) const;

private:
    std::vector<UdevUsbRecord> records_;
};

} // namespace glintwell
