#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "HuffmanTable.h"

namespace glintwell::test {
namespace {

struct TableCase {
    const char* name;
    std::array<std::uint8_t, 16> counts;
};

// The look-up table must give, for every prefix, what matching the codes length by length
// gives: the shortest length whose codes hold the prefix's first bits, or nothing.
std::uint16_t MatchLengthByLength(const HuffmanTable& t, std::uint32_t prefix) {
    for (int len = 1; len <= HuffmanTable::kFastBits; ++len) {
        const std::uint32_t code = prefix >> (HuffmanTable::kFastBits - len);
        const int l = len - 1;
        if (t.bits[l] != 0 && code >= t.mincode[l] && code <= t.maxcode[l]) {
            const auto index = static_cast<std::uint16_t>(t.valptr[l] + code - t.mincode[l]);
            return static_cast<std::uint16_t>((len << 8) | (t.vals[index] & 0xFF));
        }
    }
    return 0;
}

TEST(HuffmanTableTest, LookUpAgreesWithTheLengthByLengthMatch) {
    const TableCase cases[] = {
        {"luma DC", {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"luma AC", {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 125}},
        {"one code of one bit", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"more codes than one bit holds", {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"overfull, then longer codes", {2, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}},
        {"all codes longer than the look-up", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 7, 2, 1}},
        {"256 codes of eight bits", {0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"codes at the look-up's last length", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 0, 0, 0, 0}},
        {"16-bit wrap", {0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 250}},
        // 128 codes of one bit: the first code of ten bits wraps to 0 in 16 bits, so the
        // ten-bit codes lie under the one-bit ones, which win.
        {"wrapped codes under shorter ones", {128, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0}},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int total = std::accumulate(c.counts.begin(), c.counts.end(), 0);
        ASSERT_LE(total, 256);
        std::vector<std::uint8_t> symbols(static_cast<std::size_t>(total));
        for (int i = 0; i < total; ++i) {
            symbols[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + 3);
        }
        HuffmanTable table;
        // Left over from an earlier table: the build must not keep any of it.
        for (std::uint16_t& entry : table.fast) {
            entry = 0x0BAD;
        }
        table.Build(c.counts.data(), symbols.data());
        int mismatches = 0;
        for (std::uint32_t prefix = 0; prefix < (1u << HuffmanTable::kFastBits); ++prefix) {
            const std::uint16_t want = MatchLengthByLength(table, prefix);
            if (table.fast[prefix] != want && ++mismatches <= 3) {
                ADD_FAILURE() << "prefix " << prefix << ": " << table.fast[prefix] << ", want "
                              << want;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

} // namespace
} // namespace glintwell::test
