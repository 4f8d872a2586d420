#pragma once

#include <chrono>
#include <cstdint>

#include "UsbBackend.h"

namespace glintwell {

// The process-wide writer transport: one writer open at a time, whatever the number of
// link objects. Which backend it drives is chosen by the program (the libusb backend, or a
// simulated writer); with no backend set, opening fails. Used from one thread at a time.
//
// Installing another backend (or none) while the transport is open closes the connection
// through the backend that opened it first.
void SetUsbBackend(UsbBackend* backend);
UsbBackend* CurrentUsbBackend();

// Installs a backend for the lifetime of this object and puts the previous one back after.
class ScopedUsbBackend {
public:
    explicit ScopedUsbBackend(UsbBackend& backend);
    ~ScopedUsbBackend();
    ScopedUsbBackend(const ScopedUsbBackend&) = delete;
    ScopedUsbBackend& operator=(const ScopedUsbBackend&) = delete;

private:
    UsbBackend* previous_;
};

// Right after opening, the transport takes in and drops what the writer still holds: at
// most this many replies, each waited for at most kStaleReplyWait.
inline constexpr int kMaxStaleReplies = 16;
inline constexpr std::chrono::milliseconds kStaleReplyWait{100};

// True when the writer was found, opened and configured; false otherwise, and always false
// while the transport is open already (the open connection is left as it is). Replies the
// writer still holds from an earlier connection are dropped before it returns true.
bool MyWinUsb_Open();
bool MyWinUsb_IsOpen();
// True after a read that failed (ran out of time, say) while open: the writer may still send
// that reply, so no request goes out and no reply is taken until the next open.
bool MyWinUsb_IsOutOfStep();
// How many stale replies the last open dropped.
int MyWinUsb_StaleRepliesDropped();
// The byte count when all bytes went out; 0 when none did; kTransferFailed on failure, for
// a count of 0 (nothing is sent), while closed and while out of step; kTransferTimeoutAtStart when the
// platform reported a timeout as the transfer started.
int MyWinUsb_Write(const std::uint8_t* bytes, std::uint32_t count);
// As MyWinUsb_Write; a timeout at start is followed by one more attempt, whose result counts.
int MyWinUsb_WriteRetry(const std::uint8_t* bytes, std::uint32_t count);
// One reply into `buffer`, which holds at least kReadRequestSize bytes: the byte count (more
// than 0), 0 for an empty transfer, kTransferFailed (also while out of step, without a
// transfer), or kTransferTimeoutAtStart. A failure puts the transport out of step.
int MyWinUsb_Read(std::uint8_t* buffer);
// Closes the connection; does nothing while closed.
void MyWinUsb_Close();

} // namespace glintwell
