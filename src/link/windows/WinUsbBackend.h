#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "UsbBackend.h"

namespace glintwell {

struct WinUsbApi;

// The longest device path the backend opens, counted with its terminating zero: a path of
// kWinUsbPathCapacity characters or more is not opened.
inline constexpr std::size_t kWinUsbPathCapacity = 260;
// How many times the list of writer interfaces is asked for again when writers came in
// between asking for its size and fetching it.
inline constexpr int kWinUsbListAttempts = 8;
// A request may take this long to go out (the OUT pipe's transfer timeout).
inline constexpr unsigned long kWinUsbOutTimeoutMs = 2000;
// The longest wait for the writer's reply; when it runs out, the read is aborted and fails.
inline constexpr unsigned long kWinUsbReplyWaitMs = 30000;

// Why the last Open gave false.
enum class WinUsbOpenFailure {
    kNone,
    kAlreadyOpen,      // open already; the connection was left as it is
    kUnavailable,      // the configuration manager or WinUSB could not be loaded
    kListFailed,       // the system could not list the writer interfaces
    kNotFound,         // no writer interface present
    kPathTooLong,      // the first writer's path does not fit kWinUsbPathCapacity
    kOpenFailed,       // CreateFileA refused the device
    kInitializeFailed, // WinUsb_Initialize refused the device
    kConfigureFailed,  // a pipe policy was refused
    kEventFailed,      // an event for the transfers could not be created
};

// The writer through WinUSB: the chosen present device interface of the writer's interface
// class (the first when none is chosen) is opened for overlapped I/O; requests go to pipe 0x02 and replies come from pipe
// 0x81. Both pipes clear a stall by themselves; a request that does not go out within
// kWinUsbOutTimeoutMs fails, and a reply that does not come within kWinUsbReplyWaitMs is
// aborted and fails. Used from one thread at a time.
//
// A transfer that the platform completes at once, instead of reporting it as started, is
// taken with its byte count like one that completes later.
class WinUsbBackend final : public UsbBackend {
public:
    // Uses the platform's table (SystemWinUsbApi).
    WinUsbBackend();
    // Uses `api`, which must outlive the backend.
    explicit WinUsbBackend(const WinUsbApi& api);
    ~WinUsbBackend() override;
    WinUsbBackend(const WinUsbBackend&) = delete;
    WinUsbBackend& operator=(const WinUsbBackend&) = delete;

    // Looks the writer up again, opens it, sets its pipe policies and creates the two
    // transfer events. False while open already (nothing is touched) and on any failure,
    // after releasing everything acquired on the way. The power policy that keeps the
    // writer from being suspended is asked for, but a refusal does not stop the open.
    bool Open() override;
    // Aborts and flushes both pipes, frees the interface, closes the device and both
    // events. Nothing happens when not open.
    void Close() override;
    // The byte count when all went out, 0 when none did, kTransferTimeoutAtStart when
    // WinUSB reported a timeout as the transfer started, kTransferFailed otherwise (also for
    // no bytes at all: nothing is started).
    int Write(std::span<const std::uint8_t> bytes) override;
    // One transfer of up to kReadRequestSize bytes: the byte count (0 for an empty
    // transfer), kTransferTimeoutAtStart as for Write, kTransferFailed otherwise. A buffer
    // smaller than kReadRequestSize is refused with kTransferFailed.
    int Read(std::span<std::uint8_t> buffer) override;
    // As Read, waiting at most `limit` (and never longer than kWinUsbReplyWaitMs) for the
    // reply: what the link uses to drop replies the writer still holds when it opens.
    int ReadWithin(std::span<std::uint8_t> buffer, std::chrono::milliseconds limit) override;

    // The device interface path of every present writer, in the configuration manager's
    // order; a path is where the writer is connected, as Windows names it.
    std::vector<std::string> WriterLocations() override;
    // From now on Open takes only the writer with this device interface path ("" the first).
    void ChooseLocation(const std::string& location) override { chosen_ = location; }

    bool IsOpen() const { return open_; }
    WinUsbOpenFailure LastOpenFailure() const { return last_failure_; }
    // The Windows error code behind the last failed open, 0 when there was none.
    unsigned long LastOpenError() const { return last_error_; }

private:
    struct Connection;

    WinUsbOpenFailure OpenFirstWriter();
    void Release();
    int StartFailure() const;

    const WinUsbApi& api_;
    std::unique_ptr<Connection> connection_;
    bool open_ = false;
    std::string chosen_;
    WinUsbOpenFailure last_failure_ = WinUsbOpenFailure::kNone;
    unsigned long last_error_ = 0;
};

// The present writer interfaces, as the configuration manager lists them.
struct WriterInterfaceList {
    bool listed = false;            // false when the system could not list them
    unsigned long error = 0;        // the Windows error code when not listed
    std::vector<std::string> paths; // in the configuration manager's order: Open takes the first
};

WriterInterfaceList ListWriterInterfaces();
WriterInterfaceList ListWriterInterfaces(const WinUsbApi& api);

} // namespace glintwell
