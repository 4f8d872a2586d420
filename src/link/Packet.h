#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace glintwell {

// One request or reply packet: a 32-byte header followed by up to 65,536 data bytes.
// Every multi-byte field is little-endian and not aligned (the sequence number starts at
// byte 2), so headers are encoded and decoded one field at a time.
inline constexpr std::size_t kPacketHeaderSize = 32;
inline constexpr std::size_t kPacketMaxData = 65536;
inline constexpr std::size_t kPacketMaxSize = kPacketHeaderSize + kPacketMaxData;
inline constexpr std::size_t kPacketParamCount = 5;

// Byte offsets of the header fields.
inline constexpr std::size_t kMagicOffset = 0;
inline constexpr std::size_t kSequenceOffset = 2;
inline constexpr std::size_t kCodeOffset = 6;
inline constexpr std::size_t kDataLengthOffset = 8;
inline constexpr std::size_t kParamOffset = 12; // parameter i at 12 + 4 * i

inline constexpr std::uint8_t kMagic0 = 'Q';
inline constexpr std::uint8_t kMagic1 = 'V';

struct PacketHeader {
    std::array<std::uint8_t, 2> magic{kMagic0, kMagic1};
    std::uint32_t sequence = 0;
    std::uint16_t code = 0;
    std::uint32_t dataLength = 0;
    std::array<std::uint32_t, kPacketParamCount> params{};

    bool operator==(const PacketHeader&) const = default;
};

void EncodePacketHeader(const PacketHeader& header, std::span<std::uint8_t, kPacketHeaderSize> out);
PacketHeader DecodePacketHeader(std::span<const std::uint8_t, kPacketHeaderSize> in);

// Little-endian field access; `p` points at the field's first byte.
inline std::uint16_t GetLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t GetLe32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}
inline void PutLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutLe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// `n` rounded up to a multiple of `m` (a power of two), in unsigned 32-bit arithmetic.
constexpr std::uint32_t RoundUpPow2(std::uint32_t n, std::uint32_t m) {
    return (n + (m - 1)) & ~(m - 1);
}

} // namespace glintwell
