#pragma once

#include <cstdint>

namespace glintwell {

// One Huffman table slot (class x 2 + identifier: DC 0, DC 1, AC 0, AC 1): the canonical
// codes of each length, lengths indexed by code length - 1, and the look-up tables that
// resolve codes of up to kFastBits bits at once.
struct HuffmanTable {
    static constexpr int kFastBits = 12; // code bits resolved by one table look-up

    std::uint16_t bits[16] = {};    // codes of each length
    std::uint16_t valptr[16] = {};  // index of each length's first symbol
    std::uint16_t mincode[16] = {}; // smallest code of each length
    std::uint16_t maxcode[16] = {}; // largest code of each length
    std::uint16_t vals[256] = {};   // symbols in code order
    // For every kFastBits-bit prefix: (code length << 8) | symbol of the code it starts
    // with, or 0 when no code of at most kFastBits bits matches.
    std::uint16_t fast[1 << kFastBits] = {};
    // Where the prefix holds a whole code and its extra bits: (coefficient, or DC
    // difference, << 16) | (step << 6) | bits used, the step being the zero run + 1, or 64
    // for a symbol of zero run and value (the end of block); else 0.
    std::int32_t fast_full[1 << kFastBits] = {};

    // Fills the table from a table segment's 16 counts and their symbols (at most 256 in
    // all, at least one).
    void Build(const std::uint8_t* counts, const std::uint8_t* symbols);
    // True when the table has at least one code (a segment has defined it).
    bool HasCodes() const;

    void DecodeSymbol(std::uint64_t& buf, std::uint32_t& n, std::int16_t& run,
                      std::int16_t& value) const;
};

// Decodes one symbol from a buffer holding at least 32 bits (left-aligned, `n` of them
// valid), uses them up and reads its extra bits into `run` and `value`. A code is matched length by
// length against the smallest and largest code of each length (the look-up table answers the first
// kFastBits lengths with the same rule); a pattern that matches no code of up to 16 bits uses 17
// bits and leaves `run` and `value` as they were.
inline void HuffmanTable::DecodeSymbol(std::uint64_t& buf, std::uint32_t& n, std::int16_t& run,
                                       std::int16_t& value) const {
    std::uint32_t len = 0;
    std::uint32_t symbol = 0;
    const std::uint16_t entry = fast[buf >> (64 - kFastBits)];
    if (entry != 0) {
        len = entry >> 8;
        symbol = entry & 0xFF;
    } else {
        for (len = kFastBits + 1; len <= 16; ++len) {
            const std::uint32_t code = static_cast<std::uint32_t>(buf >> (64 - len));
            const int l = static_cast<int>(len) - 1;
            if (code >= mincode[l] && bits[l] != 0 && code <= maxcode[l]) {
                const std::uint16_t index =
                    static_cast<std::uint16_t>(valptr[l] + code - mincode[l]);
                symbol = vals[index] & 0xFF;
                break;
            }
        }
        if (len > 16) {
            buf <<= 17;
            n -= 17;
            return;
        }
    }
    buf <<= len;
    n -= len;
    run = static_cast<std::int16_t>(symbol >> 4);
    const std::uint32_t size = symbol & 15;
    if (size == 0) {
        value = 0;
        return;
    }
    const std::uint32_t r = static_cast<std::uint32_t>(buf >> (64 - size));
    buf <<= size;
    n -= size;
    value = static_cast<std::int16_t>((r >> (size - 1)) != 0 ? r : r - (1u << size) + 1);
}

} // namespace glintwell
