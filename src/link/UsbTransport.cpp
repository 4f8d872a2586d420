#include "UsbTransport.h"

#include <atomic>
#include <span>

namespace glintwell {
namespace {

// Whether a transport of this process holds a writer: one writer is open at a time,
// whatever the number of transport objects.
std::atomic<bool> writerClaimed{false};

} // namespace

UsbTransport::UsbTransport(UsbBackend& backend) : backend_(backend) {}

UsbTransport::~UsbTransport() {
    MyWinUsb_Close();
}

bool UsbTransport::MyWinUsb_Open() {
    bool expected = false;
    if (open_ || !writerClaimed.compare_exchange_strong(expected, true))
        return false;
    if (!backend_.Open()) {
        writerClaimed.store(false);
        return false;
    }
    open_ = true;
    outOfStep_ = false;
    DropStaleReplies();
    return true;
}

int UsbTransport::MyWinUsb_Write(const std::uint8_t* bytes, std::uint32_t count) {
    if (!open_ || outOfStep_ || count == 0 || bytes == nullptr)
        return kTransferFailed;
    const int moved = backend_.Write(std::span<const std::uint8_t>(bytes, count));
    if (moved == kTransferTimeoutAtStart || moved == 0)
        return moved;
    // Some but not all bytes going out is a failure, like every other outcome.
    if (moved < 0 || static_cast<std::uint32_t>(moved) != count)
        return kTransferFailed;
    return moved;
}

int UsbTransport::MyWinUsb_WriteRetry(const std::uint8_t* bytes, std::uint32_t count) {
    const int result = MyWinUsb_Write(bytes, count);
    if (result == kTransferTimeoutAtStart)
        return MyWinUsb_Write(bytes, count);
    return result;
}

int UsbTransport::MyWinUsb_Read(std::uint8_t* buffer) {
    if (!open_ || buffer == nullptr || outOfStep_)
        return kTransferFailed;
    const int received = backend_.Read(std::span<std::uint8_t>(buffer, kReadRequestSize));
    if (received < 0) {
        // The reply may still come; nothing that comes now can be trusted to be the answer.
        outOfStep_ = true;
        return received == kTransferTimeoutAtStart ? received : kTransferFailed;
    }
    // A backend never reports more than the buffer holds; if one did, nothing of it is used.
    if (static_cast<std::size_t>(received) > kReadRequestSize) {
        outOfStep_ = true;
        return kTransferFailed;
    }
    return received;
}

void UsbTransport::MyWinUsb_Close() {
    if (!open_)
        return;
    open_ = false;
    outOfStep_ = false;
    backend_.Close();
    writerClaimed.store(false);
}

// Takes in whatever the writer still holds from an earlier connection (a reply that came
// after the host had stopped waiting for it), so that the next request gets its own answer.
// Bounded: a writer that keeps sending is not read for more than kMaxStaleReplies short waits.
void UsbTransport::DropStaleReplies() {
    staleReplies_ = 0;
    for (int i = 0; i < kMaxStaleReplies; ++i) {
        if (backend_.ReadWithin(drain_, kStaleReplyWait) < 0)
            break;
        ++staleReplies_;
    }
}

} // namespace glintwell
