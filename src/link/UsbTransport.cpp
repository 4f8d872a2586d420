#include "UsbTransport.h"

#include <span>

namespace glintwell {
namespace {

// The transport's process-wide state; all of it starts cleared.
struct TransportState {
    UsbBackend* backend = nullptr;
    UsbBackend* openedBackend = nullptr; // the backend that holds the open connection
    bool open = false;
    bool transfersAllowed = false;
};

TransportState& State() {
    static TransportState state;
    return state;
}

int Write(const std::uint8_t* bytes, std::uint32_t count) {
    TransportState& s = State();
    if (!s.transfersAllowed || s.openedBackend == nullptr || count == 0 || bytes == nullptr)
        return kTransferFailed;
    const int moved = s.openedBackend->Write(std::span<const std::uint8_t>(bytes, count));
    if (moved == kTransferTimeoutAtStart || moved == 0)
        return moved;
    // Some but not all bytes going out is a failure, like every other outcome.
    if (moved < 0 || static_cast<std::uint32_t>(moved) != count)
        return kTransferFailed;
    return moved;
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
    return true;
}

bool MyWinUsb_IsOpen() {
    return State().open;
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
    const int received = s.openedBackend->Read(std::span<std::uint8_t>(buffer, kReadRequestSize));
    if (received == kTransferTimeoutAtStart || received == 0)
        return received;
    // A backend never reports more than the buffer holds; if one did, nothing of it is used.
    if (received < 0 || static_cast<std::size_t>(received) > kReadRequestSize)
        return kTransferFailed;
    return received;
}

void MyWinUsb_Close() {
    TransportState& s = State();
    if (!s.open)
        return;
    s.open = false;
    s.transfersAllowed = false;
    UsbBackend* backend = s.openedBackend;
    s.openedBackend = nullptr;
    if (backend != nullptr)
        backend->Close();
}

} // namespace glintwell
