#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "OpenFailure.h"
#include "UsbBackend.h"

struct libusb_context;
struct libusb_device_handle;

namespace glintwell {

// A request may take this long to go out before the transfer counts as failed.
inline constexpr std::chrono::milliseconds kOutTransferTimeout{2000};

// How long transfers may take. The defaults are the program's; tests shorten them so that a
// writer that never answers costs them milliseconds, not half a minute.
struct LibusbTimeouts {
    std::chrono::milliseconds write = kOutTransferTimeout;
    std::chrono::milliseconds read = kReplyWaitLimit;
};

// What a device with the writer's look (see WriterSignature.h) is to this program. The
// look alone is not enough, since common devices such as USB-serial adapters share it:
// - an interface that a kernel driver holds belongs to that driver, and is never taken
//   from it (the device is not a writer, whatever else it has);
// - otherwise the device is a writer when its writer interface is its only vendor-specific
//   interface and has the two endpoints and no others,
// - or when the user has named it the writer: a udev rule sets GLINTWELL_WRITER=1 on it;
// - any other device is listed for the user and left alone.
enum class DeviceStanding {
    kWriter,       // a writer by its interfaces
    kNamedWriter,  // named the writer by a udev rule
    kHeldByDriver, // a kernel driver holds the interface: not a writer
    kLeftAlone,    // more than the writer's interface to it, and not named
};

// True for the standings that make a device a writer the program may open.
constexpr bool IsWriterStanding(DeviceStanding standing) {
    return standing == DeviceStanding::kWriter || standing == DeviceStanding::kNamedWriter;
}

// A USB device with the writer's look, as found by ListWriters.
struct WriterDevice {
    std::uint8_t bus = 0;
    std::uint8_t address = 0;
    // Where it is connected: "bus 1, port 2.3" (the ports from the root hub down), or
    // "bus 1, device 5" when the ports cannot be had. What WriterLocations names it.
    std::string location;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint8_t interfaceNumber = 0;
    DeviceStanding standing = DeviceStanding::kLeftAlone;
    std::string driver; // the kernel driver that holds the interface (kHeldByDriver)
    // What opening the device gave this user: kNone when it may be opened. Only writers
    // are opened to find out; for the others it stays kNone.
    UsbOpenFailure access = UsbOpenFailure::kNone;
};

struct WriterScan {
    bool usbAvailable = false;         // false when USB access could not be started at all
    std::vector<WriterDevice> devices; // in enumeration order: Open takes the first writer
};

// The writer over libusb-1.0: the writer at the chosen location, or else the first writer
// (see DeviceStanding) in libusb's enumeration order; requests go to endpoint 0x02 and replies come from endpoint 0x81. A
// stalled endpoint is cleared and that transfer reports failure.
class LibusbBackend final : public UsbBackend {
public:
    explicit LibusbBackend(LibusbTimeouts timeouts = {});
    ~LibusbBackend() override;
    LibusbBackend(const LibusbBackend&) = delete;
    LibusbBackend& operator=(const LibusbBackend&) = delete;

    // Opens the device and claims the writer's interface. A kernel driver is never detached:
    // when one holds the interface after all, the device is closed again (kBusy). False
    // while open already (the open connection stays as it is) and on any failure, after
    // releasing everything acquired on the way.
    bool Open() override;
    // Releases the interface and closes the device. Nothing happens when not open.
    void Close() override;
    // One bulk transfer to 0x02, bounded by the write timeout: the byte count when all went
    // out, 0 when none did, else kTransferFailed (also for no bytes at all, nothing is sent).
    int Write(std::span<const std::uint8_t> bytes) override;
    // One bulk transfer of up to kReadRequestSize bytes from 0x81, bounded by the read
    // timeout: the byte count (0 for an empty transfer), else kTransferFailed. A buffer
    // smaller than kReadRequestSize is refused with kTransferFailed.
    int Read(std::span<std::uint8_t> buffer) override;
    // As Read, bounded by `limit` instead of the read timeout.
    int ReadWithin(std::span<std::uint8_t> buffer, std::chrono::milliseconds limit) override;
    // The location of every device that may be the writer (see DeviceStanding).
    std::vector<std::string> WriterLocations() override;
    void ChooseLocation(const std::string& location) override { chosen_ = location; }

    bool IsOpen() const { return handle_ != nullptr; }
    // True once a transfer found the writer gone (the cable pulled, say) since the last
    // open; every transfer then fails at once until Close and the next Open.
    bool WriterGone() const { return gone_; }
    UsbOpenFailure LastOpenFailure() const { return last_failure_; }
    // The devices with the writer's look that the last open passed over as not writers
    // (held by a kernel driver, or left alone), in enumeration order.
    const std::vector<WriterDevice>& LastPassedOver() const { return passed_over_; }
    // libusb's name for the error behind the last failed open ("LIBUSB_SUCCESS" otherwise).
    const char* LastOpenErrorName() const;

    // Every connected device with the writer's look, with its standing. Only writers are
    // opened (to learn whether this user may); nothing is sent to any device.
    static WriterScan ListWriters();

private:
    UsbOpenFailure OpenFirstWriter();
    int FailedTransfer(int status, std::uint8_t endpoint);
    int ReadFor(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout);

    LibusbTimeouts timeouts_;
    libusb_context* context_ = nullptr;
    libusb_device_handle* handle_ = nullptr;
    std::uint8_t interface_ = 0;
    bool gone_ = false;
    UsbOpenFailure last_failure_ = UsbOpenFailure::kNone;
    int last_error_ = 0;
    std::vector<WriterDevice> passed_over_;
    std::string chosen_; // the only location Open takes ("" for the first writer)
};

} // namespace glintwell
