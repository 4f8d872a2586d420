/*
 * Checks JPEG entropy decoding from the bottom up: byte fetches, restarts, single symbols, then
 * whole MCUs. Load puts parsed standard headers in front of hand-made data and sets a new decoder
 * on that data, so it has to run before a test touches dec. The low-level tests drive the bit
 * reader directly or through Symbol and look at the reader and the entropy state. The block tests
 * go through DecodeMcu and look at the coefficients it leaves in blocks.
 */
#include <gtest/gtest.h>

#include <memory>

#include "EntropyDecoder.h"
#include "JpegHeaders.h"
#include "McuBuffers.h"
#include "JpegFixture.h"

namespace glintwell::test {
namespace {

// An entropy decoder over headers (standard tables; greyscale, or 4:2:0 with `colour`)
// followed by `data`, its bit reader standing on `data`.
class EntropyTest : public ::testing::Test {
protected:
    // The old decoder goes first because its reader points into the buffer of `file`, which the
    // next assignment replaces. The new one is built only after the headers have parsed, from the
    // same `hdr` and `file` that the fixture keeps alive.
    void Load(const Bytes& data, bool colour = false) {
        JpegSpec spec;
        if (colour) {
            spec.comps = {{1, 2, 2, 0, 0, 0}, {2, 1, 1, 1, 1, 1}, {3, 1, 1, 1, 1, 1}};
        }
        const Bytes head = Headers(spec);
        dec.reset();
        file = head + data;
        hdr = std::make_unique<JpegHeaders>();
        ASSERT_EQ(ParseJpegHeaders(file, *hdr), PictureRefusal::kNone);
        dec = std::make_unique<EntropyDecoder>(*hdr, file);
        start = head.size();
    }
    // Counts from the first byte of the test's data, not of the file, so expected positions don't
    // depend on the length of the headers.
    std::size_t Pos() const {
        return static_cast<std::size_t>(dec->Reader().read_pos - file.data()) - start;
    }
    // Decodes one symbol with the table in `slot` into the entropy state's run_length and
    // coef_value.
    void Symbol(int slot) {
        // The bits are worked on in a local copy: Take hands them out, Refill and DecodeSymbol
        // change the copy, and Put stores it back. Without Put the reader would not see the bits
        // as used.
        BitReader& reader = dec->Reader();
        BitReader::Bits b = reader.Take();
        reader.Refill(b.buf, b.n);
        EntropyState& entropy = dec->State();
        hdr->huff[slot].DecodeSymbol(b.buf, b.n, entropy.run_length, entropy.coef_value);
        reader.Put(b);
    }
    // Decodes the next MCU into `blocks`.
    int DecodeMcu() { return dec->DecodeMcu(blocks.coef, blocks.last); }

    // Members are destroyed in reverse order, so `dec` goes before the headers and the bytes it
    // was built on; keep it declared after both.
    Bytes file;
    std::size_t start = 0;
    std::unique_ptr<JpegHeaders> hdr;
    std::unique_ptr<EntropyDecoder> dec;
    McuBlocks blocks;
};

TEST_F(EntropyTest, FetchesStuffedBytesAndStopsAtMarkers) {
    struct Case {
        const char* name;
        Bytes data;
        std::vector<int> bytes; // what successive fetches give
        std::size_t pos;        // read position after them
        std::uint8_t stop;
    };
    const std::uint8_t kNo = BitReader::kNoStop;
    const std::uint8_t kMarker = BitReader::kStopMarker;
    const std::uint8_t kEnd = BitReader::kStopEnd;
    // At a marker the position stays on the 0xFF next to the marker code, and further fetches give
    // 0xFF: 12 FF FF D3 stops at 2, past the fill byte at 1. If the data ends within a run of
    // 0xFF, as in 12 FF FF, the position stays on the first of them, at 1.
    const Case cases[] = {
        {"stuffed", {0x12, 0xFF, 0x00, 0x34}, {0x12, 0xFF, 0x34}, 4, kNo},
        {"stuffed after a fill byte", {0xFF, 0xFF, 0x00, 0x56}, {0xFF, 0x56}, 4, kNo},
        {"marker", {0x12, 0xFF, 0xD3, 0x56}, {0x12, 0xFF, 0xFF, 0xFF}, 1, kMarker},
        {"marker after fill bytes", {0x12, 0xFF, 0xFF, 0xD3}, {0x12, 0xFF, 0xFF}, 2, kMarker},
        {"end of data", {0x12}, {0x12, 0xFF, 0xFF}, 1, kEnd},
        {"0xFF at the end", {0x12, 0xFF, 0xFF}, {0x12, 0xFF}, 1, kEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.data);
        for (int expected : c.bytes) {
            EXPECT_EQ(dec->Reader().NextByte(), expected);
        }
        EXPECT_EQ(Pos(), c.pos);
        EXPECT_EQ(dec->Reader().data_stop, c.stop);
    }
}

TEST_F(EntropyTest, RestartResumesAfterTheMarkerAndItsFillBytes) {
    const std::uint8_t kAfter = 0x5A;
    for (const Bytes& marker :
         {Bytes{0xFF, 0xD3}, Bytes{0xFF, 0xFF, 0xD0}, Bytes{0xFF, 0xFF, 0xFF, 0xD7}}) {
        // One byte of data, used whole; then the marker.
        Load(Bytes{0xA5} + marker + Bytes{kAfter, 0x00});
        dec->Reader().Fill();
        // Bits are taken from the top of the buffer, so using eight means shifting left by eight
        // and lowering the count to match.
        dec->Reader().bit_buffer <<= 8;
        dec->Reader().bits_left -= 8;
        // A leftover prediction that the restart has to clear, or the first block of the next
        // interval would be off by 99.
        dec->State().dc_pred[0] = 99;
        ASSERT_TRUE(dec->Restart());
        EXPECT_EQ(dec->State().dc_pred[0], 0);
        EXPECT_EQ(dec->Reader().data_stop, BitReader::kNoStop);
        EXPECT_EQ(dec->Reader().NextByte(), kAfter);
    }
}

TEST_F(EntropyTest, RestartWithinDataSkipsTwoBytesFromWhereTheBitsEnded) {
    // Only the first of four data bytes is used when the restart comes.
    Load({0x11, 0x22, 0x33, 0x44, 0x55});
    dec->Reader().Fill();
    // Three bits end inside 0x11, whose other five are dropped. The two skipped bytes are then
    // 0x22 and 0x33, counted from the last byte used and not from how far Fill had read ahead.
    dec->Reader().bit_buffer <<= 3;
    dec->Reader().bits_left -= 3;
    ASSERT_TRUE(dec->Restart());
    EXPECT_EQ(dec->Reader().NextByte(), 0x44);
}

TEST_F(EntropyTest, RestartPastTheEndOfTheDataFails) {
    // No tail holds a whole marker: nothing at all, a lone 0xFF, and fill bytes with no code after
    // them.
    for (const Bytes& tail : {Bytes{}, Bytes{0xFF}, Bytes{0xFF, 0xFF}}) {
        Load(Bytes{0xA5} + tail);
        dec->Reader().Fill();
        dec->Reader().bit_buffer <<= 8;
        dec->Reader().bits_left -= 8;
        EXPECT_FALSE(dec->Restart());
    }
}

TEST_F(EntropyTest, DecodesSymbolsAndTheirExtraBits) {
    struct Case {
        const char* bits;
        int slot;
        int run, value;
        std::size_t used; // bits
    };
    // Extra bits below half their range stand for negative values. With size 3, 010 is 2, less
    // than 4, so the value is 2 - 7 = -5, while 110 is 6 and stays 6.
    const Case cases[] = {
        {"00", 0, 0, 0, 2}, // DC size 0
        {"010"
         "0",
         0, 0, -1, 4}, // DC size 1, extra 0
        {"010"
         "1",
         0, 0, 1, 4},
        {"100"
         "010",
         0, 0, -5, 6}, // DC size 3
        {"100"
         "110",
         0, 0, 6, 6},
        {"111111110"
         "00000000000",
         0, 0, -2047, 20},             // DC size 11, the longest DC code
        {"1010", 2, 0, 0, 4},          // end of block
        {"11111111001", 2, 15, 0, 11}, // sixteen zeros
        // The last code of length 16 (0xFFFE): run 15, size 10.
        {"1111111111111110"
         "1000000000",
         2, 15, 512, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        Load(BitString().Raw(c.bits).Raw("0000000").Data());
        // Neither field is 9 in any case, so a symbol that failed to write its zeros would show.
        dec->State().run_length = 9;
        dec->State().coef_value = 9;
        Symbol(c.slot);
        EXPECT_EQ(dec->State().run_length, c.run);
        EXPECT_EQ(dec->State().coef_value, c.value);
        // A byte begun counts as used. After 11 bits that is (11 + 7) / 8 = 2 bytes, with 5 bits
        // of the second still waiting; the buffer is loaded in whole bytes, so only the remainder
        // by 8 is fixed.
        EXPECT_EQ(dec->Reader().BytesUsed(), (c.used + 7) / 8);
        EXPECT_EQ(dec->Reader().bits_left % 8, (8 - c.used % 8) % 8);
    }
}

TEST_F(EntropyTest, APatternThatIsNoCodeUses17BitsAndKeepsThePreviousSymbol) {
    // Sixteen one-bits are no code of the luma AC table; then the 17th bit, then EOB.
    Load(BitString().Raw("11111111111111111").Raw("1010").Data());
    dec->State().run_length = 2;
    dec->State().coef_value = -7;
    Symbol(2);
    EXPECT_EQ(dec->State().run_length, 2);
    EXPECT_EQ(dec->State().coef_value, -7);
    // Finding the end of block here shows that exactly 17 bits went: one fewer or one more and the
    // next bits would not start with 1010.
    Symbol(2);
    EXPECT_EQ(dec->State().run_length, 0);
    EXPECT_EQ(dec->State().coef_value, 0);
    EXPECT_EQ(dec->Reader().BytesUsed(), 3u); // 21 bits
}

TEST_F(EntropyTest, DecodesBlocks) {
    const HuffTable dc = StdDcLuma();
    const HuffTable ac = StdAcLuma();
    struct Case {
        const char* name;
        BitString bits;
        std::vector<std::pair<int, int>> nonzero; // zig-zag index, value
    };
    // An AC symbol holds the run in its high four bits and the size in its low four. In "runs and
    // values", 0x01 fills index 1, 0x32 skips three to index 5, 0xF0 passes 6 to 21, and the next
    // 0x01 fills 22. Three 0xF0 pass 1 to 48, so run 14 lands on 63 and needs no end of block,
    // while run 15 would land on 64.
    const Case cases[] = {
        {"end of block after the DC", BitString().Sym(dc, 3).Extra(5, 3).Sym(ac, 0x00), {{0, 5}}},
        {"runs and values",
         BitString()
             .Sym(dc, 0)
             .Sym(ac, 0x01)
             .Extra(-1, 1)
             .Sym(ac, 0x32)
             .Extra(3, 2)
             .Sym(ac, 0xF0)
             .Sym(ac, 0x01)
             .Extra(1, 1)
             .Sym(ac, 0x00),
         {{1, -1}, {5, 3}, {22, 1}}},
        {"value at 63",
         BitString().Sym(dc, 0).Sym(ac, 0xF0).Sym(ac, 0xF0).Sym(ac, 0xF0).Sym(ac, 0xE1).Extra(1, 1),
         {{63, 1}}},
        {"a run past 63 drops its value and ends the block",
         BitString().Sym(dc, 0).Sym(ac, 0xF0).Sym(ac, 0xF0).Sym(ac, 0xF0).Sym(ac, 0xF1).Extra(1, 1),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The next block follows: DC difference 1, end of block.
        BitString bits = c.bits;
        // A block that used too few or too many bits, for instance by leaving the extra bit of a
        // dropped value unread, would spoil this one.
        bits.Sym(dc, 1).Extra(1, 1).Sym(ac, 0x00);
        Load(bits.Data());
        // A greyscale MCU is one block.
        const std::int16_t* coef = blocks.coef[0];
        ASSERT_EQ(DecodeMcu(), EntropyDecoder::kDecodeOk);
        std::int16_t expected[64] = {};
        for (auto [k, v] : c.nonzero) {
            expected[k] = static_cast<std::int16_t>(v);
        }
        for (int k = 0; k < 64; ++k) {
            EXPECT_EQ(coef[kBlockPosition[k]], expected[k]) << "index " << k;
        }
        ASSERT_EQ(DecodeMcu(), EntropyDecoder::kDecodeOk);
        // The DC value adds to the first block's, so 5 becomes 6 in the first case.
        EXPECT_EQ(coef[0], expected[0] + 1) << "the next block starts where this one ended";
        EXPECT_EQ(blocks.last[0], 0);
    }
}

TEST_F(EntropyTest, DcValuesArePredictedWithinAnIntervalAndRestartFromZero) {
    const HuffTable dc = StdDcLuma();
    const HuffTable ac = StdAcLuma();
    BitString first;
    first.Sym(dc, 3).Extra(5, 3).Sym(ac, 0).Sym(dc, 2).Extra(-3, 2).Sym(ac, 0);
    BitString second;
    second.Sym(dc, 3).Extra(4, 3).Sym(ac, 0);
    Load(first.Data() + Bytes{0xFF, 0xD0} + second.Data());
    // Greyscale MCUs leave blocks 1 and 2 neutral.
    blocks.coef[1][0] = blocks.coef[2][5] = 77;
    ASSERT_EQ(DecodeMcu(), EntropyDecoder::kDecodeOk);
    EXPECT_EQ(blocks.coef[0][0], 5);
    EXPECT_EQ(blocks.coef[1][0], 0);
    EXPECT_EQ(blocks.coef[2][5], 0);
    ASSERT_EQ(DecodeMcu(), EntropyDecoder::kDecodeOk);
    EXPECT_EQ(blocks.coef[0][0], 2);
    // Set by hand, this makes the next DecodeMcu restart before it decodes. The result is then 4
    // and not 2 + 4 = 6.
    dec->State().restart_pending = 1;
    ASSERT_EQ(DecodeMcu(), EntropyDecoder::kDecodeOk);
    EXPECT_EQ(blocks.coef[0][0], 4);
}

TEST_F(EntropyTest, ColourMcuDecodesLumaThenEachChromaWithItsTables) {
    const HuffTable dcl = StdDcLuma(), acl = StdAcLuma(), dcc = StdDcChroma(), acc = StdAcChroma();
    BitString bits;
    // The size is the number of bits in the value: 1 takes one, 2 and 3 take two, 4 takes three.
    const int size[4] = {1, 2, 2, 3}; // of the differences 1, 2, 3, 4
    for (int i = 0; i < 4; ++i) {
        bits.Sym(dcl, static_cast<std::uint8_t>(size[i])).Extra(i + 1, size[i]).Sym(acl, 0);
    }
    bits.Sym(dcc, 3).Extra(-6, 3).Sym(acc, 0x01).Extra(1, 1).Sym(acc, 0);
    bits.Sym(dcc, 3).Extra(7, 3).Sym(acc, 0);
    Load(bits.Data(), true);
    ASSERT_EQ(DecodeMcu(), EntropyDecoder::kDecodeOk);
    // The four luma blocks share one prediction, giving the running sums 1, 3, 6 and 10. Each
    // chroma component starts from its own zero, so the second is 7 and not -6 + 7 = 1.
    const int dc[6] = {1, 3, 6, 10, -6, 7};
    for (int b = 0; b < 6; ++b) {
        EXPECT_EQ(blocks.coef[b][0], dc[b]) << "block " << b;
    }
    EXPECT_EQ(blocks.coef[4][kBlockPosition[1]], 1);
    EXPECT_EQ(dec->Reader().BytesUsed(), (bits.size() + 7) / 8);
}

TEST_F(EntropyTest, RunningOutOfDataFailsTheMcu) {
    const HuffTable dc = StdDcLuma();
    const HuffTable ac = StdAcLuma();
    // 15 bits in two bytes: 3 + 5 for the DC, 2 + 1 for the AC value and 4 for the end of block.
    // Without the second byte the data ends right after the DC value.
    const Bytes whole =
        BitString().Sym(dc, 5).Extra(20, 5).Sym(ac, 0x01).Extra(1, 1).Sym(ac, 0).Data();
    Load(whole);
    EXPECT_EQ(DecodeMcu(), EntropyDecoder::kDecodeOk);
    Load(Bytes(whole.begin(), whole.end() - 1));
    EXPECT_EQ(DecodeMcu(), EntropyDecoder::kOutOfData);
}

} // namespace
} // namespace glintwell::test
