/*
 * Turns a packet header into its 32 wire bytes and back, one field at a time at fixed offsets, so
 * struct padding and host byte order never reach the wire. Decoding takes magic and length as they
 * come.
 */
#include "Packet.h"

namespace glintwell {

void EncodePacketHeader(const PacketHeader& header,
                        std::span<std::uint8_t, kPacketHeaderSize> out) {
    std::uint8_t* p = out.data();
    p[kMagicOffset] = header.magic[0];
    p[kMagicOffset + 1] = header.magic[1];
    PutLe32(p + kSequenceOffset, header.sequence);
    PutLe16(p + kCodeOffset, header.code);
    PutLe32(p + kDataLengthOffset, header.dataLength);
    // Parameters lie four bytes apart from offset 12, so the fifth fills bytes 28 to 31 and ends
    // the header.
    for (std::size_t i = 0; i < kPacketParamCount; ++i)
        PutLe32(p + kParamOffset + 4 * i, header.params[i]);
}

PacketHeader DecodePacketHeader(std::span<const std::uint8_t, kPacketHeaderSize> in) {
    const std::uint8_t* p = in.data();
    PacketHeader header;
    header.magic = {p[kMagicOffset], p[kMagicOffset + 1]};
    header.sequence = GetLe32(p + kSequenceOffset);
    header.code = GetLe16(p + kCodeOffset);
    header.dataLength = GetLe32(p + kDataLengthOffset);
    for (std::size_t i = 0; i < kPacketParamCount; ++i)
        header.params[i] = GetLe32(p + kParamOffset + 4 * i);
    return header;
}

} // namespace glintwell
