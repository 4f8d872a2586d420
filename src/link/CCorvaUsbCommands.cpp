// The link's further commands: information, values and text for the writer, memory reads,
// plain data writes and the two image-programming writes.
#include <algorithm>
#include <cstring>

#include "CCorvaUsb.h"
#include "Crc32.h"

namespace glintwell {
namespace {

bool Within(std::uint32_t v, std::uint32_t lo, std::uint32_t hi) {
    return v >= lo && v <= hi;
}

// With its terminating zero the longest text fills 65,536 bytes, the most one packet carries.
constexpr std::uint32_t kMaxTextLength = 65535;
constexpr std::uint32_t kCanProgramDetail = 3; // reply parameter 0 of a "cannot program" answer
constexpr std::uint32_t kFirstCrcBlockSmallWriters = 16384;
constexpr std::uint32_t kLeadInLength = 8;

} // namespace

// The pointers are written only after the right reply, so on failure the caller's values stay as
// they were.
int CCorvaUsb::GetInfo(std::uint32_t* p0, std::uint32_t* p1, std::uint32_t* p2, std::uint32_t* p3) {
    BeginRequest(kCmdGetInfo, 0);
    if (!Exchange() || ReplyCode() != kCmdGetInfo)
        return kResultFailed;
    std::uint32_t* const out[] = {p0, p1, p2, p3};
    for (std::size_t i = 0; i < 4; ++i) {
        if (out[i])
            *out[i] = ReplyParam(i);
    }
    return kResultOk;
}

int CCorvaUsb::SetValue(std::uint32_t first, std::uint32_t second) {
    BeginRequest(kCmdSetValue, 0);
    SetRequestParam(0, first);
    SetRequestParam(1, second);
    return Exchange() && ReplyCode() == kCmdSetValue ? kResultOk : kResultFailed;
}

int CCorvaUsb::SendText(std::string_view text) {
    if (text.size() > kMaxTextLength)
        return 0;
    // The division drops the remainder before one is added, which leaves room for the zero even
    // when the length is a multiple of 32: 31 characters travel as 32 bytes, 32 as 64, and an
    // empty text as 32 zeros.
    const auto length = static_cast<std::uint32_t>(text.size());
    // The text, its terminating zero and zeros up to the next multiple of 32.
    const std::uint32_t rounded = (length / 32 + 1) * 32;
    BeginRequest(kCmdSendText, rounded);
    SetRequestParam(0, length);
    std::uint8_t* data = RequestData();
    if (length != 0)
        std::memcpy(data, text.data(), length);
    std::fill(data + length, data + rounded, std::uint8_t{0});
    SendPacket();
    return ReceivePacket();
}

int CCorvaUsb::ReadMemory(std::uint32_t address, std::uint8_t* buffer, std::uint32_t count) {
    if (buffer == nullptr && count != 0)
        return kResultFailed;
    BeginRequest(kCmdReadMemory, 0);
    SetRequestParam(0, address);
    SetRequestParam(1, count);
    if (!Exchange() || ReplyCode() != kCmdReadMemory)
        return kResultFailed;
    // Whatever arrived is copied before the reply is judged, so the buffer may be partly filled
    // when the result is 111. Asked for 100 bytes with only 60 arriving, 60 are copied and the
    // read fails; a reply claiming 200 fails too, after its first 100 are copied.
    const std::size_t arrived = ReplyDataAvailable();
    const std::size_t copied = std::min<std::size_t>(arrived, count);
    if (copied != 0)
        std::memcpy(buffer, receive_buffer_.data() + kHeaderSize, copied);
    const bool complete = reply_.dataLength == count && arrived >= count;
    return ReplyParam(0) == address && complete ? kResultOk : kResultFailed;
}

int CCorvaUsb::WriteData(const std::uint8_t* bytes, std::uint32_t address, std::uint32_t count) {
    if (count > kMaxData || (bytes == nullptr && count != 0))
        return kResultFailed;
    // The padding travels but is not counted: 33 bytes go out as 64, while parameter 1 still says
    // 33.
    const std::uint32_t rounded = RoundUpPow2(count, 32);
    BeginRequest(kCmdWriteData, rounded);
    SetRequestParam(0, address);
    SetRequestParam(1, count);
    std::uint8_t* data = RequestData();
    std::fill(data + count, data + rounded, std::uint8_t{0});
    if (count != 0)
        std::memcpy(data, bytes, count);
    return Exchange() && ReplyCode() == kReplyAccepted ? kResultOk : kResultFailed;
}

// Only a reply that repeats the request's code means yes. A failed exchange gives false without a
// notice, so false alone does not mean that the writer refused.
bool CCorvaUsb::CheckCanProgram(std::uint32_t number, UserNotifier* notifier) {
    BeginRequest(kCmdCheckCanProgram, 0);
    SetRequestParam(0, number);
    if (!Exchange())
        return false;
    if (ReplyCode() == kCmdCheckCanProgram)
        return true;
    if (ReplyCode() == kReplyError && ReplyParam(0) == kCanProgramDetail) {
        const char* message = nullptr;
        // Bit 0 stands for the open file and bit 1 for real-time activity; higher bits are
        // ignored, so 6 reads as 2. With both bits clear no notice is given.
        switch (ReplyParam(1) & 3) {
        case 1:
            message = "Cannot Program, File open";
            break;
        case 2:
            message = "Cannot Program, Real-Time Active";
            break;
        case 3:
            message = "Cannot Program, File open and Real-Time Active";
            break;
        default:
            break;
        }
        if (message && notifier)
            notifier->Notify(message);
    }
    return false;
}

// The caller has set the code and the other parameters once. Replies land in the other buffer, so
// these survive from block to block and only length and offset change here. Data already built in
// the request is not copied onto itself, which memcpy does not allow.
int CCorvaUsb::SendBlock(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t offset) {
    SetRequestDataLength(size);
    SetRequestParam(3, offset);
    if (bytes != RequestData() && size != 0)
        std::memcpy(RequestData(), bytes, size);
    return BlockWriteResult(Exchange());
}

int CCorvaUsb::ProgramImage(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t type) {
    if (type != writer_.type)
        return kResultWrongType;
    // A writer that identify refined from type 3 takes its image as type 3.
    std::uint32_t typeSent = type;
    if (writer_.variantFlag != 0 && ((type == 4 && Within(writer_.variant, 80, 83)) ||
                                     (type == 5 && Within(writer_.variant, 96, 98))))
        typeSent = 3;
    // Comes after the type check, so an empty image for another type still gives 11, and before
    // the null check, so no bytes are needed for an empty one.
    if (count == 0)
        return kResultOk;
    if (bytes == nullptr)
        return kResultFailed;
    BeginRequest(kCmdProgramImage, 0);
    SetRequestParam(0, typeSent);
    SetRequestParam(2, count);
    SetRequestParam(4, kWriteGuard);
    // Stops at the first block that is not accepted; the blocks before it have already been sent.
    // An image of 150,000 bytes goes as 65,536, 65,536 and 18,928.
    for (std::uint32_t offset = 0; offset < count;) {
        const std::uint32_t size = std::min<std::uint32_t>(count - offset, kMaxData);
        const int result = SendBlock(bytes + offset, size, offset);
        if (result != kResultOk)
            return result;
        offset += size;
    }
    return kResultOk;
}

void CCorvaUsb::SendChecksum(std::uint32_t crc) {
    // The pending block's header goes out unchanged after the checksum; its data is not
    // touched, since the checksum request carries none.
    std::array<std::uint8_t, kHeaderSize> saved;
    std::copy_n(send_buffer_.begin(), kHeaderSize, saved.begin());
    BeginRequest(kCmdChecksum, 0);
    SetRequestParam(0, crc);
    SendPacket();
    // The answer is not judged but must be read, or it would be taken for the reply to the block
    // that follows. The sequence number restored below is out of date by then; SendPacket stamps a
    // new one.
    ReceivePacket();
    std::copy(saved.begin(), saved.end(), send_buffer_.begin());
}

int CCorvaUsb::WriteChecked(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t address) {
    if (bytes == nullptr && count != 0)
        return kResultFailed;
    RunningCrc crc;
    const std::uint32_t type = writer_.type;
    const std::uint32_t maxBlock = std::min<std::uint32_t>(max_block_size_, kMaxData);
    const std::uint32_t firstBlock =
        (type == 2 || Within(type, 6, 15)) ? kFirstCrcBlockSmallWriters : maxBlock;
    // Offsets are counted in 64 bits so that no count near the top of the 32-bit range can
    // wrap them into an endless loop; the writer is sent their low 32 bits.
    std::uint64_t total = count;
    // Type 16 gets whole erase units: 200,000 bytes become a total of 262,144, and the loop below
    // fills the rest with 0xFF.
    if (type == 16)
        total = (total + (kEraseUnit - 1)) / kEraseUnit * kEraseUnit;

    BeginRequest(kCmdWriteChecked, 0);
    SetRequestParam(0, type);
    SetRequestParam(1, address);
    SetRequestParam(2, static_cast<std::uint32_t>(total));
    SetRequestParam(4, kWriteGuard);

    std::uint64_t offset = 0;
    if (type == 16 && address == 0) {
        std::uint8_t leadIn[kLeadInLength];
        PutLe32(leadIn, kLeadInLength);
        PutLe32(leadIn + 4, 0);
        // The CRC runs over everything sent as data, so the lead-in and the 0xFF filling count as
        // well as the caller's bytes.
        crc.Update(leadIn);
        const int result = SendBlock(leadIn, kLeadInLength, 0);
        if (result != kResultOk)
            return result;
        offset = kLeadInLength;
    }

    // Counts the caller's bytes, while offset counts the position in the whole write; after a
    // lead-in the two differ by 8.
    std::uint32_t consumed = 0;
    for (;;) {
        std::uint32_t size = 0;
        std::uint8_t* data = RequestData();
        if (consumed < count) {
            // The first block is the larger one for the small-block writers; never more
            // than the caller gave.
            const std::uint32_t limit = consumed == 0 ? firstBlock : maxBlock;
            size = std::min(limit, count - consumed);
            // Built directly in the request, where it also survives SendChecksum, which replaces
            // only the header.
            std::memcpy(data, bytes + consumed, size);
            consumed += size;
        } else if (offset < total) {
            size = static_cast<std::uint32_t>(std::min<std::uint64_t>(maxBlock, total - offset));
            std::fill(data, data + size, std::uint8_t{0xFF});
        } else {
            return kResultOk;
        }
        if (size == 0)
            return kResultOk;
        crc.Update(std::span<const std::uint8_t>(data, size));
        const auto blockOffset = static_cast<std::uint32_t>(offset);
        offset += size;
        // This block is already in the CRC, so the writer has the final value before the data that
        // completes the total.
        if (offset >= total)
            SendChecksum(crc.Value());
        const int result = SendBlock(data, size, blockOffset);
        if (result != kResultOk)
            return result;
    }
}

} // namespace glintwell
