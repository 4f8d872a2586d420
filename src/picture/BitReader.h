#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace glintwell {

namespace bitreader_detail {

inline std::uint64_t LoadBe64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little) {
#if defined(__GNUC__) || defined(__clang__)
        v = __builtin_bswap64(v);
#else
        v = ((v & 0x00000000FFFFFFFFULL) << 32) | (v >> 32);
        v = ((v & 0x0000FFFF0000FFFFULL) << 16) | ((v >> 16) & 0x0000FFFF0000FFFFULL);
        v = ((v & 0x00FF00FF00FF00FFULL) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFULL);
#endif
    }
    return v;
}

// Number of leading bytes (most significant first) of `w` that are not 0xFF.
inline int BytesBeforeFF(std::uint64_t w) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    const std::uint64_t x = ~w; // 0xFF bytes become zero
    const std::uint64_t nonzero = ((x & kLow7) + kLow7) | x;
    const std::uint64_t zero = ~(nonzero | kLow7); // 0x80 in every byte that was 0xFF
    return zero == 0 ? 8 : std::countl_zero(zero) / 8;
}

} // namespace bitreader_detail

// Reads the entropy-coded data bit by bit, most significant bit first: byte stuffing,
// fill bytes, markers met inside the data, the end of the data and restarts.
//
// It fetches bytes ahead of need into a 64-bit buffer, yet behaves exactly like a reader
// that fetches a byte only when a bit is needed and none is left: it counts the bytes it
// fetched and the bits still unused, so it always knows how many bytes such a reader
// would have taken (BytesUsed). From that the decoder decides when a marker counts as
// met and when the data has run out, and Restart where to resume.
//
// The hot loops work on a copy of the buffer and its count in registers: Take gives
// them, Refill tops them up, Put hands them back.
struct BitReader {
    // `read_pos` is where the reader fetches next, `end` the end of the data; `bit_buffer`
    // holds `bits_left` fetched but unused bits, left-aligned.
    const std::uint8_t* read_pos = nullptr;
    const std::uint8_t* end = nullptr;
    std::uint64_t bit_buffer = 0;
    std::uint32_t bits_left = 0;
    // Bytes fetched since the scan began or the last restart, and where that was.
    std::uint32_t bytes_fetched = 0;
    const std::uint8_t* interval_start = nullptr;
    // Where fetching stopped: at a marker (read_pos on the 0xFF directly before the
    // marker code) or at the end of the data; from there on it supplies 0xFF bytes.
    // `stop_count` is the number of data bytes fetched before the stop.
    enum : std::uint8_t { kNoStop, kStopMarker, kStopEnd };
    std::uint8_t data_stop = kNoStop;
    std::uint32_t stop_count = 0;

    struct Bits {
        std::uint64_t buf;
        std::uint32_t n;
    };

    // Starts reading at `pos`, the data ending at `data_end`.
    void Reset(const std::uint8_t* pos, const std::uint8_t* data_end);
    int NextByte();
    // Tops the buffer up to at least 57 bits.
    void Fill();
    // Bytes that a reader fetching only on need would have taken: every byte of which at
    // least one bit has been used.
    std::uint32_t BytesUsed() const { return bytes_fetched - bits_left / 8; }
    bool Restart();

    Bits Take() const { return {bit_buffer, bits_left}; }
    void Put(Bits b) {
        bit_buffer = b.buf;
        bits_left = b.n;
    }
    void Refill(std::uint64_t& buf, std::uint32_t& n);
};

// Tops the buffer up to at least 32 bits (usually 57 or more).
inline void BitReader::Refill(std::uint64_t& buf, std::uint32_t& n) {
    if (n >= 32) {
        return;
    }
    if (data_stop == kNoStop && end - read_pos >= 8) {
        const std::uint64_t w = bitreader_detail::LoadBe64(read_pos);
        const std::uint32_t k = std::min<std::uint32_t>(
            static_cast<std::uint32_t>(bitreader_detail::BytesBeforeFF(w)), (64 - n) / 8);
        if (k > 0) {
            buf |= (w >> (64 - 8 * k)) << (64 - 8 * k - n);
            read_pos += k;
            n += 8 * k;
            bytes_fetched += k;
            if (n >= 32) {
                return;
            }
        }
    }
    bit_buffer = buf;
    bits_left = n;
    Fill();
    buf = bit_buffer;
    n = bits_left;
}

} // namespace glintwell
