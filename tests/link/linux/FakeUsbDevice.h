#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _UMockdevIoctlData UMockdevIoctlData;
typedef struct _FakeUsbHandler FakeUsbHandler;

namespace glintwell::test {

// One interface of a fake device: its class and its endpoints (address, transfer type as in
// bmAttributes: 2 bulk, 3 interrupt).
struct FakeEndpoint {
    std::uint8_t address;
    std::uint8_t type;
};
struct FakeInterface {
    std::uint8_t interfaceClass;
    std::vector<FakeEndpoint> endpoints;
};

// The interface a writer has, and one that only looks similar.
FakeInterface WriterInterface();

// The 18-byte device descriptor followed by the whole configuration descriptor, as the
// kernel shows them in sysfs.
std::vector<std::uint8_t> BuildDescriptors(std::uint16_t vendorId, std::uint16_t productId,
                                           const std::vector<FakeInterface>& interfaces);

// What an OUT transfer does on the fake device.
enum class OutBehaviour { kTakeAll, kTakeNone, kTakeHalf, kStall, kNeverComplete };

// A USB device whose usbdevfs requests are answered in this process. Requests arrive on
// umockdev's worker thread; everything here is guarded by one mutex.
class FakeUsbDevice {
public:
    FakeUsbDevice(std::uint8_t bus, std::uint8_t address);
    ~FakeUsbDevice();
    FakeUsbDevice(const FakeUsbDevice&) = delete;
    FakeUsbDevice& operator=(const FakeUsbDevice&) = delete;

    std::uint8_t Bus() const { return bus_; }
    std::uint8_t Address() const { return address_; }
    std::string DevNode() const;

    // Behaviour, set by the test before it acts.
    void SetOutBehaviour(OutBehaviour behaviour);
    // The next IN transfer gets these bytes; more than it asked for ends it in an overflow.
    void QueueReply(std::vector<std::uint8_t> reply);
    void StallNextIn();
    // usbfs answers that the interface is bound to this driver (only usbfs: FakeUsbBus::
    // BindDriver binds it as the kernel shows it in sysfs as well).
    void BindKernelDriver(std::string name);
    void FailClaim(int error);               // CLAIMINTERFACE fails with this errno

    // The device's own side of the protocol: every OUT transfer taken whole is handed to
    // it, and what it returns becomes the next reply (nothing: no reply).
    using Responder =
        std::function<std::optional<std::vector<std::uint8_t>>(const std::vector<std::uint8_t>&)>;
    void SetResponder(Responder responder);
    // The next reply is held back until the host gives up an IN transfer (discards it); it
    // then waits for the next one.
    void HoldNextReplyUntilAReadGivesUp();
    // OUT transfer number `n` (0 first, counted from now) never completes by itself.
    void StickOutTransfer(std::size_t n);
    // Waits until that transfer has been submitted.
    void WaitForStuckTransfer();
    // The device is gone: transfers under way end as on a disconnect, every later request
    // fails with ENODEV. (FakeUsbBus::Remove also takes it out of the bus.)
    void Unplug();

    // What happened, one line per event: "claim 0", "release 0", "disconnect 0",
    // "connect 0", "submit 02 32", "reap 02 status=0 actual=32", "discard 81",
    // "clear_halt 81".
    std::vector<std::string> Events() const;
    // The bytes of every OUT transfer submitted, in order.
    std::vector<std::vector<std::uint8_t>> OutTransfers() const;
    int CountEvents(const std::string& prefix) const;

    FakeUsbHandler* Handler() const { return handler_; }

    // Called on umockdev's worker thread.
    bool HandleIoctl(UMockdevIoctlClient* client);

private:
    struct PendingUrb {
        UMockdevIoctlData* urb = nullptr;    // the client's usbdevfs_urb, resolved
        UMockdevIoctlData* buffer = nullptr; // its data buffer, resolved (null when empty)
        std::uint64_t clientAddress = 0;
        std::uint8_t endpoint = 0;
        int length = 0;
        OutBehaviour out = OutBehaviour::kTakeAll;
        bool discarded = false;
        bool stuck = false;
    };

    void Log(std::string event);
    void Submit(UMockdevIoctlClient* client);
    void Reap(UMockdevIoctlClient* client);
    void Discard(UMockdevIoctlClient* client);
    static void Release(PendingUrb& urb);

    std::uint8_t bus_;
    std::uint8_t address_;
    FakeUsbHandler* handler_;

    mutable std::mutex mutex_;
    OutBehaviour out_behaviour_ = OutBehaviour::kTakeAll;
    std::deque<std::vector<std::uint8_t>> replies_;
    bool stall_next_in_ = false;
    std::string kernel_driver_;
    int claim_error_ = 0;
    std::vector<std::string> events_;
    std::vector<std::vector<std::uint8_t>> out_transfers_;
    std::deque<PendingUrb> pending_;
    Responder responder_;
    bool hold_next_reply_ = false;
    std::optional<std::vector<std::uint8_t>> held_reply_;
    std::optional<std::size_t> stick_out_;
    bool stuck_submitted_ = false;
    std::condition_variable stuck_cv_;
    bool gone_ = false;
};

// umockdev's test bed: a private sysfs and /dev that libusb sees in place of the real ones
// (the process runs with umockdev's preload library). Devices added here are USB devices
// that libusb enumerates and opens.
class FakeUsbBus {
public:
    FakeUsbBus();
    ~FakeUsbBus();
    FakeUsbBus(const FakeUsbBus&) = delete;
    FakeUsbBus& operator=(const FakeUsbBus&) = delete;

    FakeUsbDevice& AddDevice(std::uint8_t bus, std::uint8_t address, std::uint16_t vendorId,
                             std::uint16_t productId, const std::vector<FakeInterface>& interfaces);
    FakeUsbDevice& AddWriter(std::uint8_t bus, std::uint8_t address,
                             std::uint16_t vendorId = 0x1d50, std::uint16_t productId = 0x6018);

    // A writer whose device node is a plain file: requests to it are not answered, so it
    // serves only where opening fails before any request.
    FakeUsbDevice& AddUnansweredWriter(std::uint8_t bus, std::uint8_t address);

    std::string RootDir() const;

    // The kernel driver `driver` holds interface `interface` of `device`, as sysfs and usbfs
    // show it (the interface's "driver" link, and the answer to usbfs's GETDRIVER).
    void BindDriver(FakeUsbDevice& device, std::uint8_t interface, const std::string& driver);
    // A udev rule has named the device the writer: it has the property GLINTWELL_WRITER=1.
    void NameWriter(FakeUsbDevice& device);

    // Takes the device out of the bus, as when its cable is pulled.
    void Remove(FakeUsbDevice& device);

private:
    FakeUsbDevice& Add(std::uint8_t bus, std::uint8_t address, std::uint16_t vendorId,
                       std::uint16_t productId, const std::vector<FakeInterface>& interfaces,
                       bool answered);

    std::string SyspathOf(const FakeUsbDevice& device) const;

    UMockdevTestbed* testbed_;
    std::vector<std::unique_ptr<FakeUsbDevice>> devices_;
    std::vector<std::string> syspaths_; // of devices_, in the same order
};

// True when the process runs with umockdev's preload library, without which libusb sees the
// real USB devices instead of the fake ones.
bool UnderUmockdev();

} // namespace glintwell::test
