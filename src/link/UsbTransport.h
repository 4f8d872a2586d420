#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "UsbBackend.h"

namespace glintwell {

// The writer transport: opens the writer through one backend (the libusb or WinUSB backend,
// or a simulated writer) and moves requests and replies. A program makes one and hands it
// to the link objects and the jobs, as it does its clock; a test makes its own.
//
// One writer is open at a time in the whole process: while any transport is open, opening
// another (or the same one again) is refused and leaves the open connection as it is.
// Each transport is used from one thread at a time.
class UsbTransport {
public:
    explicit UsbTransport(UsbBackend& backend);
    // Closes the connection when it is still open.
    ~UsbTransport();
    UsbTransport(const UsbTransport&) = delete;
    UsbTransport& operator=(const UsbTransport&) = delete;

    UsbBackend& Backend() const { return backend_; }

    // True when the writer was found, opened and configured; false otherwise, and always
    // false while a transport of this process is open already (the open connection is left
    // as it is). Replies the writer still holds from an earlier connection are dropped
    // before it returns true.
    bool MyWinUsb_Open();
    bool MyWinUsb_IsOpen() const { return open_; }
    // True after a read that failed (ran out of time, say) while open: the writer may still
    // send that reply, so no request goes out and no reply is taken until the next open.
    bool MyWinUsb_IsOutOfStep() const { return open_ && outOfStep_; }
    // How many stale replies the last open dropped.
    int MyWinUsb_StaleRepliesDropped() const { return staleReplies_; }
    // The byte count when all bytes went out; 0 when none did; kTransferFailed on failure,
    // for a count of 0 (nothing is sent), while closed and while out of step;
    // kTransferTimeoutAtStart when the platform reported a timeout as the transfer started.
    int MyWinUsb_Write(const std::uint8_t* bytes, std::uint32_t count);
    // As MyWinUsb_Write; a timeout at start is followed by one more attempt, whose result
    // counts.
    int MyWinUsb_WriteRetry(const std::uint8_t* bytes, std::uint32_t count);
    // One reply into `buffer`, which holds at least kReadRequestSize bytes: the byte count
    // (more than 0), 0 for an empty transfer, kTransferFailed (also while out of step,
    // without a transfer), or kTransferTimeoutAtStart. A failure puts the transport out of
    // step.
    int MyWinUsb_Read(std::uint8_t* buffer);
    // Closes the connection; does nothing while closed.
    void MyWinUsb_Close();

private:
    // Takes in whatever the writer still holds from an earlier connection.
    void DropStaleReplies();

    UsbBackend& backend_;
    bool open_ = false;
    // Set when a reply did not come: the writer may still send it, and then every later
    // reply would be taken for the answer to the request before it. Cleared by the next open.
    bool outOfStep_ = false;
    int staleReplies_ = 0; // replies taken in and dropped by the last open
    std::array<std::uint8_t, kReadRequestSize> drain_{};
};

// Right after opening, the transport takes in and drops what the writer still holds: at
// most this many replies, each waited for at most kStaleReplyWait.
inline constexpr int kMaxStaleReplies = 16;
inline constexpr std::chrono::milliseconds kStaleReplyWait{100};

} // namespace glintwell
