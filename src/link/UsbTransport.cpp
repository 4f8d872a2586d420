#include "UsbTransport.h"

#include <array>
#include <span>

namespace glintwell {
namespace {

// The transport's process-wide state; all of it starts cleared.
struct TransportState {
    UsbBackend* backend = nullptr;
    UsbBackend* openedBackend = nullptr; // the backend that holds the open connection
    bool open = false;
    bool transfersAllowed = false;
    // Set when a reply did not come: the writer may still send it, and then every later
    // reply would be taken for the answer to the request before it. Cleared by the next open.
    bool outOfStep = false;
    int staleReplies = 0; // replies taken in and dropped by the last open
    std::array<std::uint8_t, kReadRequestSize> drain{};
};

TransportState& State() {
    static TransportState state;
    return state;
}

int Write(const std::uint8_t* bytes, std::uint32_t count) {
    TransportState& s = State();
    if (!s.transfersAllowed || s.outOfStep || s.openedBackend == nullptr || count == 0 ||
        bytes == nullptr)
        return kTransferFailed;
    const int moved = s.openedBackend->Write(std::span<const std::uint8_t>(bytes, count));
    if (moved == kTransferTimeoutAtStart || moved == 0)
        return moved;
    // Some but not all bytes going out is a failure, like every other outcome.
    if (moved < 0 || static_cast<std::uint32_t>(moved) != count)
        return kTransferFailed;
    return moved;
}

// Takes in whatever the writer still holds from an earlier connection (a reply that came
// after the host had stopped waiting for it), so that the next request gets its own answer.
// Bounded: a writer that keeps sending is not read for more than kMaxStaleReplies short waits.
void DropStaleReplies(TransportState& s) {
    s.staleReplies = 0;
    for (int i = 0; i < kMaxStaleReplies; ++i) {
        if (s.openedBackend->ReadWithin(s.drain, kStaleReplyWait) < 0)
            break;
        ++s.staleReplies;
    }
}

} // namespace

void SetUsbBackend(UsbBackend* backend) {
    TransportState& s = State();
    if (s.open && s.openedBackend != backend)
        MyWinUsb_Close();
    s.backend = backend;
}

UsbBackend* CurrentUsbBackend() {
    return State().backend;
}

ScopedUsbBackend::ScopedUsbBackend(UsbBackend& backend) : previous_(CurrentUsbBackend()) {
    SetUsbBackend(&backend);
}

ScopedUsbBackend::~ScopedUsbBackend() {
    SetUsbBackend(previous_);
}

bool MyWinUsb_Open() {
    TransportState& s = State();
    if (s.open)
        return false;
    s.transfersAllowed = false;
    if (s.backend == nullptr || !s.backend->Open())
        return false;
    s.openedBackend = s.backend;
    s.open = true;
    s.transfersAllowed = true;
    s.outOfStep = false;
    DropStaleReplies(s);
    return true;
}

bool MyWinUsb_IsOpen() {
    return State().open;
}

bool MyWinUsb_IsOutOfStep() {
    const TransportState& s = State();
    return s.open && s.outOfStep;
}

int MyWinUsb_StaleRepliesDropped() {
    return State().staleReplies;
}

int MyWinUsb_Write(const std::uint8_t* bytes, std::uint32_t count) {
    return Write(bytes, count);
}

int MyWinUsb_WriteRetry(const std::uint8_t* bytes, std::uint32_t count) {
    const int result = Write(bytes, count);
    if (result == kTransferTimeoutAtStart)
        return Write(bytes, count);
    return result;
}

int MyWinUsb_Read(std::uint8_t* buffer) {
    TransportState& s = State();
    if (!s.transfersAllowed || s.openedBackend == nullptr || buffer == nullptr)
        return kTransferFailed;
    if (s.outOfStep)
        return kTransferFailed;
    const int received = s.openedBackend->Read(std::span<std::uint8_t>(buffer, kReadRequestSize));
    if (received < 0) {
        // The reply may still come; nothing that comes now can be trusted to be the answer.
        s.outOfStep = true;
        return received == kTransferTimeoutAtStart ? received : kTransferFailed;
    }
    // A backend never reports more than the buffer holds; if one did, nothing of it is used.
    if (static_cast<std::size_t>(received) > kReadRequestSize) {
        s.outOfStep = true;
        return kTransferFailed;
    }
    return received;
}

void MyWinUsb_Close() {
    TransportState& s = State();
    if (!s.open)
        return;
    s.open = false;
    s.transfersAllowed = false;
    s.outOfStep = false;
    UsbBackend* backend = s.openedBackend;
    s.openedBackend = nullptr;
    if (backend != nullptr)
        backend->Close();
}

} // namespace glintwell
