#include "CCorvaUsb.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace glintwell {

CCorvaUsb::~CCorvaUsb() {
    if (transport_.MyWinUsb_IsOpen())
        Close();
}

int CCorvaUsb::Open() {
    Forget();
    return CCorvaUsbBase::Open();
}

void CCorvaUsb::Forget() {
    writer_ = IdentifiedWriter{};
    identified_ = false;
}

// --- Request and reply views

void CCorvaUsb::BeginRequest(std::uint16_t code, std::uint32_t dataLength) {
    std::uint8_t* p = send_buffer_.data();
    PutLe16(p + kCodeOffset, code);
    PutLe32(p + kDataLengthOffset, dataLength);
    for (std::size_t i = 0; i < kPacketParamCount; ++i)
        PutLe32(p + kParamOffset + 4 * i, 0);
}

void CCorvaUsb::SetRequestParam(std::size_t index, std::uint32_t value) {
    PutLe32(send_buffer_.data() + kParamOffset + 4 * index, value);
}

void CCorvaUsb::SetRequestDataLength(std::uint32_t dataLength) {
    PutLe32(send_buffer_.data() + kDataLengthOffset, dataLength);
}

int CCorvaUsb::ReceivePacket() {
    reply_ = PacketHeader{};
    const int received = ReadReply();
    if (received < static_cast<int>(kHeaderSize))
        return 0; // nothing came, or less than a header: nothing of it can be read
    reply_ = DecodePacketHeader(std::span<const std::uint8_t, kPacketHeaderSize>(
        receive_buffer_.data(), kPacketHeaderSize));
    // Callers only tell 0 from positive; the count never claims more than arrived.
    return static_cast<int>(kHeaderSize + ReplyDataAvailable());
}

std::size_t CCorvaUsb::ReplyDataAvailable() const {
    if (received_ < kHeaderSize)
        return 0;
    return std::min<std::size_t>(reply_.dataLength, received_ - kHeaderSize);
}

bool CCorvaUsb::Exchange() {
    SendPacket(); // a failed send shows in the receive that follows
    return ReceivePacket() != 0;
}

int CCorvaUsb::BlockWriteResult(bool exchanged) const {
    if (!exchanged)
        return kResultTransferFailed;
    if (ReplyCode() == kReplyError) {
        // The writer's own error code; one that reads as success, or does not fit the
        // result, is reported as an unexpected reply instead.
        const std::uint32_t code = ReplyParam(0);
        return (code == 0 || code > static_cast<std::uint32_t>(INT_MAX)) ? kResultFailed
                                                                         : static_cast<int>(code);
    }
    return ReplyCode() == kReplyAccepted ? kResultOk : kResultFailed;
}

// --- The commands of the Load job

int CCorvaUsb::Identify(std::uint32_t* type, std::uint32_t* variant, std::uint32_t* flag,
                        std::uint32_t* extra) {
    // Only this request's reply can make the link identified again; the values an earlier
    // reply stored stay as they were (nothing is stored from anything else).
    identified_ = false;
    BeginRequest(kCmdIdentify, 0);
    if (!Exchange())
        return kResultFailed;
    if (ReplyCode() != kCmdIdentify)
        return kResultOk;
    writer_ = RefineIdentify(ReplyParam(0), ReplyParam(1), ReplyParam(2), ReplyParam(3));
    max_block_size_ = writer_.maxBlockSize;
    identified_ = true;
    if (type)
        *type = writer_.type;
    if (variant)
        *variant = writer_.variant;
    if (flag)
        *flag = writer_.variantFlag;
    if (extra && writer_.type >= 16)
        *extra = writer_.extra;
    return kResultOk;
}

std::uint32_t CCorvaUsb::QueryAddress(std::uint32_t region, std::uint32_t* success) {
    BeginRequest(kCmdQueryAddress, 0);
    SetRequestParam(0, region);
    if (success)
        *success = 0;
    if (!Exchange() || ReplyCode() != kCmdQueryAddress)
        return 0;
    if (success)
        *success = ReplyParam(1);
    return ReplyParam(0);
}

bool CCorvaUsb::Erase(std::uint32_t address, std::uint32_t length, std::uint32_t* detail) {
    BeginRequest(kCmdErase, 0);
    SetRequestParam(0, address);
    SetRequestParam(1, RoundUpPow2(length, kEraseUnit));
    if (!Exchange())
        return false;
    if (ReplyCode() == kCmdErase)
        return true;
    if (ReplyCode() == kReplyError && detail)
        *detail = ReplyParam(2);
    return false;
}

bool CCorvaUsb::WriteBlock(const std::uint8_t* bytes, std::uint32_t address, std::uint32_t length) {
    if (length > max_block_size_ || length > kMaxData || (bytes == nullptr && length != 0))
        return false;
    const std::uint32_t rounded = RoundUpPow2(length, 32);
    BeginRequest(kCmdWriteBlock, rounded);
    SetRequestParam(0, address);
    SetRequestParam(1, length);
    std::uint8_t* data = RequestData();
    std::fill(data + length, data + rounded, std::uint8_t{0});
    if (length != 0)
        std::memcpy(data, bytes, length);
    return Exchange() && ReplyCode() == kReplyAccepted;
}

} // namespace glintwell
