/*
 * Moves one packet each way between the link's two buffers and the transport. A request is stamped
 * with the current sequence number just before it leaves, and the number advances only when bytes
 * of a reply arrive, so the request after an unanswered one carries the same number. Closing waits
 * first and then asks the transport whether it really closed.
 */
#include <algorithm>

#include "CCorvaUsb.h"

namespace glintwell {

CCorvaUsbBase::CCorvaUsbBase(UsbTransport& transport, Clock& clock)
    : transport_(transport), clock_(clock) {}

// CCorvaUsb's own destructor runs first and normally leaves nothing open, so the wait is not spent
// twice.
CCorvaUsbBase::~CCorvaUsbBase() {
    if (transport_.MyWinUsb_IsOpen())
        CCorvaUsbBase::Close();
}

int CCorvaUsbBase::Open() {
    max_block_size_ = kSmallBlockSize;
    return transport_.MyWinUsb_Open() ? 0 : kOpenFailed;
}

int CCorvaUsbBase::Close() {
    if (!transport_.MyWinUsb_IsOpen())
        return kCloseNotOpen;
    // Gives the writer time to finish what it was told before the connection goes.
    clock_.SleepFor(kCloseWait);
    transport_.MyWinUsb_Close();
    return transport_.MyWinUsb_IsOpen() ? kCloseStillOpen : 0;
}

void CCorvaUsbBase::ResetSequence() {
    sequence_ = 0;
}

bool CCorvaUsbBase::IsOpen() {
    return transport_.MyWinUsb_IsOpen();
}

int CCorvaUsbBase::SendPacket() {
    std::uint8_t* p = send_buffer_.data();
    p[kMagicOffset] = kMagic0;
    p[kMagicOffset + 1] = kMagic1;
    PutLe32(p + kSequenceOffset, sequence_);
    if (!transport_.MyWinUsb_IsOpen())
        return 0;
    // The commands never set more than kMaxData; the bound keeps the send inside the buffer.
    const std::uint32_t dataLength =
        std::min<std::uint32_t>(GetLe32(p + kDataLengthOffset), kMaxData);
    const int written =
        transport_.MyWinUsb_WriteRetry(p, static_cast<std::uint32_t>(kHeaderSize) + dataLength);
    return written > 0 ? written : 0;
}

int CCorvaUsbBase::ReadReply() {
    // Cleared before anything can fail, so that bytes of an earlier reply never count as arrived
    // for this one.
    received_ = 0;
    if (!transport_.MyWinUsb_IsOpen())
        return 0;
    const int received = transport_.MyWinUsb_Read(receive_buffer_.data());
    if (received <= 0)
        return 0;
    ++sequence_;
    received_ = std::min(static_cast<std::size_t>(received), receive_buffer_.size());
    return static_cast<int>(received_);
}

int CCorvaUsbBase::ReceivePacket() {
    return ReadReply();
}

} // namespace glintwell
