// Building a Huffman table slot from the counts and symbols of a table segment.

#include "HuffmanTable.h"

#include <algorithm>

namespace glintwell {

// The canonical codes of each length, in 16-bit arithmetic, and the look-up table that
// resolves codes of up to kFastBits bits with the same rule the bitwise match applies.
void HuffmanTable::Build(const std::uint8_t* counts, const std::uint8_t* symbols) {
    int total = 0;
    for (int l = 0; l < 16; ++l) {
        bits[l] = counts[l];
        total += counts[l];
    }
    for (int i = 0; i < total; ++i) {
        vals[i] = symbols[i];
    }
    int first = 0;
    while (counts[first] == 0) {
        ++first; // there is at least one code
    }
    for (int l = 0; l < first; ++l) {
        mincode[l] = maxcode[l] = 0;
    }
    mincode[first] = 0;
    maxcode[first] = static_cast<std::uint16_t>(counts[first] - 1);
    for (int l = first + 1; l < 16; ++l) {
        mincode[l] = static_cast<std::uint16_t>((maxcode[l - 1] + 1) * 2);
        maxcode[l] = static_cast<std::uint16_t>(mincode[l] + counts[l] - 1);
    }
    valptr[0] = 0;
    for (int l = 1; l < 16; ++l) {
        valptr[l] = static_cast<std::uint16_t>(valptr[l - 1] + counts[l - 1]);
    }

    // Each prefix resolves to the shortest code it begins with: the codes of each length
    // fill their prefixes, shorter lengths last so that they win where ranges overlap
    // (as they can in a table with more codes than its lengths hold).
    for (std::uint16_t& entry : fast) {
        entry = 0;
    }
    for (int len = kFastBits; len >= 1; --len) {
        const int l = len - 1;
        if (bits[l] == 0) {
            continue;
        }
        const std::uint32_t last = std::min<std::uint32_t>(maxcode[l], (1u << len) - 1);
        const std::uint32_t span = 1u << (kFastBits - len);
        for (std::uint32_t code = mincode[l]; code <= last; ++code) {
            const std::uint16_t index = static_cast<std::uint16_t>(valptr[l] + code - mincode[l]);
            const auto entry = static_cast<std::uint16_t>((len << 8) | (vals[index] & 0xFF));
            for (std::uint32_t prefix = code * span; prefix < (code + 1) * span; ++prefix) {
                fast[prefix] = entry;
            }
        }
    }

    // Where the prefix also holds the extra bits, the coefficient itself.
    for (std::uint32_t prefix = 0; prefix < (1u << kFastBits); ++prefix) {
        const std::uint16_t entry = fast[prefix];
        std::int32_t full = 0;
        const std::uint32_t len = entry >> 8;
        const std::uint32_t size = entry & 15;
        if (entry != 0 && len + size <= kFastBits) {
            std::int32_t value = 0;
            if (size != 0) {
                const std::uint32_t r = (prefix >> (kFastBits - len - size)) & ((1u << size) - 1);
                value = (r >> (size - 1)) != 0 ? static_cast<std::int32_t>(r)
                                               : static_cast<std::int32_t>(r) - (1 << size) + 1;
            }
            const std::uint32_t run = (entry >> 4) & 15;
            // The step to the next coefficient's index: past the zero run, or out of the
            // block for an end of block (run and value both 0).
            const std::uint32_t step = run == 0 && value == 0 ? 64 : run + 1;
            full = static_cast<std::int32_t>((static_cast<std::uint32_t>(value) << 16) |
                                             (step << 6) | (len + size));
        }
        fast_full[prefix] = full;
    }
}

bool HuffmanTable::HasCodes() const {
    for (std::uint16_t count : bits) {
        if (count != 0) {
            return true;
        }
    }
    return false;
}

} // namespace glintwell
