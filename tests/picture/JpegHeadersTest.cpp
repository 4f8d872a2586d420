/*
 * Builds JPEG headers byte by byte, runs them through ParseJpegHeaders and checks either the
 * fields left in JpegHeaders or the refusal. Small builders each give one or more segments, and
 * Standard() joins them into the valid 4:2:0 header that several tests start from or compare with.
 * HeadersTest::Parse keeps the bytes and the parsed headers in the fixture, and every call
 * replaces both, so a result that must outlast the next parse is first flattened with TablesOf.
 * The refusal tests keep the rest of the header plausible, so that the part named by the case
 * decides the outcome.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "JpegHeaders.h"
#include "JpegFixture.h"

namespace glintwell::test {
namespace {

// The byte hv packs the horizontal sampling factor in the high four bits and the vertical one in
// the low four: 0x22 is 2 x 2, 0x41 is 4 x 1. tq is the number of the quantisation table.
struct Comp {
    std::uint8_t id, hv, tq;
};

// The height goes before the width, both high byte first, after the sample precision of 8 bits.
// For 64 x 48 with three components the payload starts 8, 0, 48, 0, 64, 3. The marker code can be
// changed so that the refusal tests can label the same payload as another kind of frame.
Bytes Frame(std::uint16_t w, std::uint16_t h, std::vector<Comp> comps, std::uint8_t code = 0xC0) {
    Bytes p = {8,
               std::uint8_t(h >> 8),
               std::uint8_t(h),
               std::uint8_t(w >> 8),
               std::uint8_t(w),
               std::uint8_t(comps.size())};
    for (const Comp& c : comps) {
        p += Bytes{c.id, c.hv, c.tq};
    }
    return Segment(code, p);
}

// 4:2:0 sampling: four luma blocks and one of each chroma to an MCU, with the chroma components
// sharing quantisation table 1.
const std::vector<Comp> k420 = {{1, 0x22, 0}, {2, 0x11, 1}, {3, 0x11, 1}};

struct Entry {
    std::uint8_t id, tables; // DC table << 4 | AC table
};

Bytes Scan(std::vector<Entry> entries) {
    Bytes p = {std::uint8_t(entries.size())};
    for (const Entry& e : entries) {
        p += Bytes{e.id, e.tables};
    }
    // The last three bytes are the fixed values of a baseline scan: first coefficient 0, last
    // coefficient 63, no successive approximation.
    return Segment(0xDA, p + Bytes{0, 63, 0});
}

const std::vector<Entry> kScan3 = {{1, 0x00}, {2, 0x11}, {3, 0x11}};

Bytes Jfif() {
    return Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
}

// Every entry differs from its neighbours, so a shifted or reordered table shows up in a
// comparison. The base must not exceed 192, or the last entries wrap in a byte.
std::array<std::uint8_t, 64> Ramp(int base) {
    std::array<std::uint8_t, 64> q;
    for (int i = 0; i < 64; ++i) {
        q[i] = static_cast<std::uint8_t>(base + i);
    }
    return q;
}

Bytes QuantSplit() {
    return Segment(0xDB, QuantBody(0, Ramp(1))) + Segment(0xDB, QuantBody(1, Ramp(2)));
}
// Holds the same tables in the same order as QuantSplit, but behind a single marker and length.
// MergedSegmentsGiveTheSameTables relies on the two contents being equal.
Bytes QuantMerged() {
    return Segment(0xDB, QuantBody(0, Ramp(1)) + QuantBody(1, Ramp(2)));
}
Bytes HuffSplit() {
    return Segment(0xC4, HuffBody(StdDcLuma())) + Segment(0xC4, HuffBody(StdAcLuma())) +
           Segment(0xC4, HuffBody(StdDcChroma())) + Segment(0xC4, HuffBody(StdAcChroma()));
}
Bytes HuffMerged() {
    return Segment(0xC4, HuffBody(StdDcLuma()) + HuffBody(StdAcLuma()) + HuffBody(StdDcChroma()) +
                             HuffBody(StdAcChroma()));
}

// Start of image, tables, a 4:2:0 frame of 64 x 48 and its scan.
Bytes Standard() {
    return Soi() + Jfif() + QuantSplit() + Frame(64, 48, k420) + HuffSplit() + Scan(kScan3);
}

class HeadersTest : public ::testing::Test {
protected:
    bool Parse(const Bytes& file) {
        // The bytes are kept in the fixture, so a test can still look at them after the parse. The
        // new JpegHeaders on the next line stops tables from an earlier file from standing in for
        // ones this file failed to set.
        data = file;
        hdr = std::make_unique<JpegHeaders>();
        return ParseJpegHeaders(data, *hdr) == PictureRefusal::kNone;
    }
    std::size_t DataOffset() const { return hdr->data_start; }

    Bytes data;
    std::unique_ptr<JpegHeaders> hdr;
};

// What the parse leaves for decoding, comparable between two parses.
std::string TablesOf(const JpegHeaders& c) {
    std::string s;
    // Appends the raw bytes of an array, so two results compare equal only when every entry does,
    // including entries that the tests never look at one by one.
    auto add = [&s](const void* p, std::size_t n) { s.append(static_cast<const char*>(p), n); };
    add(c.quant.table, sizeof c.quant.table);
    for (const HuffmanTable& t : c.huff) {
        add(t.bits, sizeof t.bits);
        add(t.valptr, sizeof t.valptr);
        add(t.mincode, sizeof t.mincode);
        add(t.maxcode, sizeof t.maxcode);
        add(t.vals, sizeof t.vals);
        add(t.fast, sizeof t.fast);
    }
    add(c.frame.component_id, sizeof c.frame.component_id);
    add(c.frame.h_factor, sizeof c.frame.h_factor);
    add(c.frame.v_factor, sizeof c.frame.v_factor);
    add(&c.scan, sizeof c.scan);
    for (int i = 0; i < 3; ++i) {
        // The pointers in comp_quant lead into their own JpegHeaders object, so their addresses
        // differ between two parses. The distance from table 0, counted in entries and divided by
        // 64, gives a table number that can be compared: 64 entries on is table 1.
        const int table = static_cast<int>(c.frame.comp_quant[i] - c.quant.table[0]) / 64;
        s += std::to_string(table);
    }
    // The separators keep neighbouring numbers apart. The standard file ends in "64x48/3/0", the
    // last 0 being the absent restart interval.
    s += std::to_string(c.frame.width) + "x" + std::to_string(c.frame.height) + "/" +
         std::to_string(c.frame.component_count) + "/" + std::to_string(c.restart_interval);
    return s;
}

TEST_F(HeadersTest, ReadsTheStandardLayoutUpToTheScanData) {
    const Bytes file = Standard();
    // The two extra bytes take the place of scan data. data_start must point at the first of them,
    // which is the length of the header alone.
    ASSERT_TRUE(Parse(file + Bytes{0x12, 0x34}));
    EXPECT_EQ(DataOffset(), file.size());
    EXPECT_EQ(hdr->frame.width, 64u);
    EXPECT_EQ(hdr->frame.height, 48u);
    EXPECT_EQ(hdr->frame.component_count, 3);
    EXPECT_EQ(hdr->frame.h_factor[0], 2);
    EXPECT_EQ(hdr->frame.v_factor[0], 2);
    EXPECT_EQ(hdr->frame.h_factor[1], 1);
    // Table 1 was written as Ramp(2), so its last entry is 2 + 63 = 65.
    EXPECT_EQ(hdr->quant.table[1][63], 65);
    EXPECT_EQ(hdr->frame.comp_quant[2], hdr->quant.table[1]);
    // DC tables 0 and 1 take slots 0 and 1, and AC tables 0 and 1 take slots 2 and 3. An AC slot
    // is therefore the table number from the scan entry plus 2.
    EXPECT_EQ(hdr->scan.luma_dc_slot, 0);
    EXPECT_EQ(hdr->scan.luma_ac_slot, 2);
    EXPECT_EQ(hdr->scan.chroma_dc_slot[0], 1);
    EXPECT_EQ(hdr->scan.chroma_ac_slot[1], 3);
    // Luma DC: one code of length 2, five of length 3, one each of lengths 4 to 9.
    EXPECT_EQ(hdr->huff[0].mincode[1], 0);
    EXPECT_EQ(hdr->huff[0].maxcode[1], 0);
    // The arrays are indexed by code length minus one. The single code of length 2 is 0, so length
    // 3 starts at (0 + 1) * 2 = 2 and its five codes run from 2 to 6. One symbol comes before
    // them, hence valptr 1.
    EXPECT_EQ(hdr->huff[0].mincode[2], 2);
    EXPECT_EQ(hdr->huff[0].maxcode[2], 6);
    EXPECT_EQ(hdr->huff[0].valptr[2], 1);
    // Luma AC: the 125 codes of length 16 end at 0xFFFE.
    EXPECT_EQ(hdr->huff[2].maxcode[15], 0xFFFE);
    EXPECT_EQ(hdr->huff[2].bits[15], 125);
}

TEST_F(HeadersTest, MergedSegmentsGiveTheSameTables) {
    ASSERT_TRUE(Parse(Standard()));
    // The string is taken now because the second Parse replaces hdr.
    const std::string split = TablesOf(*hdr);
    ASSERT_TRUE(
        Parse(Soi() + Jfif() + QuantMerged() + Frame(64, 48, k420) + HuffMerged() + Scan(kScan3)));
    // The marker takes two bytes and the length the next two, so offset 3 is the length's low
    // byte. Each table needs 1 + 64 bytes: 2 + 2 * 65 = 132.
    EXPECT_EQ(data[Soi().size() + Jfif().size() + 3], 132); // one quantisation segment, L = 132
    EXPECT_EQ(TablesOf(*hdr), split);
}

TEST_F(HeadersTest, EverySegmentHoldsAsManyTablesAsItsLengthCovers) {
    // Huffman, L = 60: DC tables 0 and 1.
    const Bytes dht = Segment(0xC4, HuffBody(StdDcLuma()) + HuffBody(StdDcChroma()));
    // Each DC table takes 1 + 16 + 12 bytes, so the length is 2 + 2 * 29 = 60. The assertion makes
    // sure the fixture really put two tables into one segment.
    ASSERT_EQ(dht[3], 60);
    // Quantisation, L = 197: tables 0, 1 and 2.
    const Bytes dqt =
        Segment(0xDB, QuantBody(0, Ramp(1)) + QuantBody(1, Ramp(2)) + QuantBody(2, Ramp(3)));
    // Three tables of 65 bytes and the length field itself: 2 + 3 * 65 = 197.
    ASSERT_EQ(dqt[3], 197);
    ASSERT_TRUE(Parse(Soi() + dqt + dht +
                      Segment(0xC4, HuffBody(StdAcLuma()) + HuffBody(StdAcChroma())) +
                      Frame(64, 48, {{1, 0x22, 0}, {2, 0x11, 1}, {3, 0x11, 2}}) + Scan(kScan3)));
    // bits[1] counts the codes of length 2. The luma DC table has one and the chroma DC table
    // three, which tells the two slots apart.
    EXPECT_EQ(hdr->huff[0].bits[1], 1);
    EXPECT_EQ(hdr->huff[1].bits[1], 3);
    EXPECT_EQ(hdr->quant.table[2][0], 3);
    EXPECT_EQ(hdr->frame.comp_quant[2], hdr->quant.table[2]);
}

TEST_F(HeadersTest, GreyscaleTakesItsFactorsAs1x1AndSharesItsTableWithChroma) {
    // With a single component an MCU is one block whatever factors the frame states, so 2 x 2 and
    // 4 x 1 must come out as 1 x 1 too.
    for (std::uint8_t hv : {0x11, 0x22, 0x41}) {
        ASSERT_TRUE(Parse(Soi() + QuantSplit() + Frame(30, 20, {{7, hv, 1}}) + HuffSplit() +
                          Scan({{7, 0x00}})));
        EXPECT_EQ(hdr->frame.component_count, 1);
        // Entries 1 and 2 must be filled as well although the frame has no such components. Code
        // that loops over three components, as LiteralModel does, can then treat greyscale like
        // colour.
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(hdr->frame.h_factor[c], 1);
            EXPECT_EQ(hdr->frame.v_factor[c], 1);
            EXPECT_EQ(hdr->frame.comp_quant[c], hdr->quant.table[1]);
            EXPECT_EQ(hdr->frame.component_id[c], 7);
        }
    }
}

TEST_F(HeadersTest, SkipsSegmentsMarkersAndFillBytesOnTheWay) {
    ASSERT_TRUE(Parse(Standard()));
    const std::string plain = TablesOf(*hdr);

    // An Exif segment carrying a thumbnail with markers of its own, comments, a stray
    // restart marker (taken as four bytes), fill bytes before markers.
    JpegSpec thumb;
    // The thumbnail is a whole JPEG file with its own 16 x 8 frame and tables. A parser that
    // looked for markers inside the segment, not skipping it by its length, would pick those up
    // and the comparison with the plain file would fail.
    thumb.width = 16;
    thumb.height = 8;
    const Bytes exif = Segment(0xE1, Bytes{'E', 'x', 'i', 'f', 0, 0} + Encode(thumb));
    const Bytes comment = Segment(0xFE, {'h', 'i'});
    Bytes with_fill = Frame(64, 48, k420);
    // Fill bytes are extra 0xFF bytes ahead of the marker's own 0xFF, so they go in front of the
    // finished segment.
    with_fill.insert(with_fill.begin(), {0xFF, 0xFF});
    const Bytes file = Soi() + exif + Jfif() + comment + QuantSplit() + Bytes{0xFF, 0xD0, 0, 0} +
                       with_fill + comment + HuffSplit() + Bytes{0xFF, 0xFF, 0xFF} + Scan(kScan3);
    ASSERT_TRUE(Parse(file));
    EXPECT_EQ(TablesOf(*hdr), plain);
    EXPECT_EQ(DataOffset(), file.size());
}

TEST_F(HeadersTest, ReadsTheRestartInterval) {
    // An interval of 0 is written as a real segment and must read back as 0, the value for no
    // restarts. 65535 is the largest the 16-bit field can hold and needs both of its bytes.
    for (std::uint16_t interval : {0, 7, 250, 65535}) {
        ASSERT_TRUE(Parse(Soi() + QuantSplit() + Frame(64, 48, k420) + HuffSplit() + Dri(interval) +
                          Scan(kScan3)));
        EXPECT_EQ(hdr->restart_interval, interval);
    }
}

TEST_F(HeadersTest, EachChromaComponentUsesTheTablesItsOwnEntryNames) {
    struct Case {
        const char* name;
        std::vector<Comp> frame;
        std::vector<Entry> scan;
        // The slots expected: the DC table number as it stands, the AC table number plus 2.
        std::uint8_t luma_dc, luma_ac, cb_dc, cb_ac, cr_dc, cr_ac;
    };
    // With two components of identifier 2, both take the last entry bearing it, 0x01, and so DC
    // slot 0 and AC slot 3. In the last case component 3 has no entry of its own and falls back on
    // the entry for identifier 9, again 0x01, while component 2 keeps its own 0x10, slots 1 and 2.
    const Case cases[] = {
        {"own entries", k420, {{1, 0x00}, {2, 0x11}, {3, 0x00}}, 0, 2, 1, 3, 0, 2},
        {"mixed DC and AC", k420, {{1, 0x11}, {2, 0x01}, {3, 0x10}}, 1, 3, 0, 3, 1, 2},
        {"entries in another order", k420, {{3, 0x10}, {1, 0x00}, {2, 0x01}}, 0, 2, 0, 3, 1, 2},
        {"shared identifier: last entry with it",
         {{1, 0x22, 0}, {2, 0x11, 1}, {2, 0x11, 1}},
         {{1, 0x00}, {2, 0x11}, {2, 0x01}},
         0,
         2,
         0,
         3,
         0,
         3},
        {"unnamed chroma: last entry not the luma's",
         k420,
         {{1, 0x00}, {2, 0x10}, {9, 0x01}},
         0,
         2,
         1,
         2,
         0,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(
            Parse(Soi() + QuantSplit() + Frame(64, 48, c.frame) + HuffSplit() + Scan(c.scan)));
        EXPECT_EQ(hdr->scan.luma_dc_slot, c.luma_dc);
        EXPECT_EQ(hdr->scan.luma_ac_slot, c.luma_ac);
        EXPECT_EQ(hdr->scan.chroma_dc_slot[0], c.cb_dc);
        EXPECT_EQ(hdr->scan.chroma_ac_slot[0], c.cb_ac);
        EXPECT_EQ(hdr->scan.chroma_dc_slot[1], c.cr_dc);
        EXPECT_EQ(hdr->scan.chroma_ac_slot[1], c.cr_ac);
    }
}

TEST_F(HeadersTest, RefusesWhatItCannotDecode) {
    // A complete valid set of tables. Cases built on it differ from a good file in one respect, so
    // a refusal can be traced to that.
    const Bytes tables = QuantSplit() + HuffSplit();
    const Bytes head = Soi() + tables;
    HuffTable no_codes = StdDcLuma();
    no_codes.counts.fill(0);
    no_codes.symbols.clear();
    HuffTable too_many = StdAcLuma();
    // A count is one byte, so 257 symbols have to be spread over two lengths, here 255 of length 9
    // and 2 of length 10. The codes would fit those lengths; it is the total above 256 that must
    // be refused.
    too_many.counts = {0, 0, 0, 0, 0, 0, 0, 0, 255, 2};
    too_many.symbols.assign(257, 1);
    HuffTable class2 = StdDcLuma();
    class2.cls = 2;
    HuffTable id2 = StdDcLuma();
    id2.id = 2;
    Bytes dht_short = Segment(0xC4, HuffBody(StdDcLuma()));
    dht_short[3] -= 1; // the table runs one byte past the segment's end
    Bytes dqt_short = Segment(0xDB, QuantBody(0, 1));
    dqt_short[3] -= 1;
    // The high four bits of 0x10 announce 16-bit entries, so the table needs 64 * 2 = 128 bytes.
    // The segment is well formed and only the precision is unsupported.
    Bytes dqt16 = Segment(0xDB, Bytes{0x10} + Bytes(128, 1));

    struct Case {
        const char* name;
        Bytes file;
    };
    // Where a bad table is followed by the valid set, every slot the scan names would still be
    // filled, so the refusal has to come from the bad segment itself. "Twelve blocks" has 3 * 2 *
    // 2 blocks to an MCU, above the limit of 10, and in "chroma ratio 3:2" one chroma sample would
    // cover one and a half luma samples.
    const Case cases[] = {
        {"progressive", head + Frame(64, 48, k420, 0xC2) + Scan(kScan3)},
        {"extended sequential", head + Frame(64, 48, k420, 0xC1) + Scan(kScan3)},
        {"arithmetic coded", head + Frame(64, 48, k420, 0xC9) + Scan(kScan3)},
        {"two components",
         head + Frame(64, 48, {{1, 0x11, 0}, {2, 0x11, 1}}) + Scan({{1, 0}, {2, 0}})},
        {"four components",
         head + Frame(64, 48, {{1, 0x11, 0}, {2, 0x11, 1}, {3, 0x11, 1}, {4, 0x11, 1}}) +
             Scan({{1, 0}, {2, 0}, {3, 0}, {4, 0}})},
        {"width 0", head + Frame(0, 48, k420) + Scan(kScan3)},
        {"height 0", head + Frame(64, 0, k420) + Scan(kScan3)},
        {"end of image before the scan", head + Frame(64, 48, k420) + Eoi() + Scan(kScan3)},
        {"scan before the frame", head + Scan(kScan3) + Frame(64, 48, k420)},
        {"components in separate scans", head + Frame(64, 48, k420) + Scan({{1, 0}})},
        {"quantisation table 3",
         Soi() + Segment(0xDB, QuantBody(3, 1)) + HuffSplit() + Frame(64, 48, k420) + Scan(kScan3)},
        {"16-bit quantisation table",
         Soi() + dqt16 + HuffSplit() + Frame(64, 48, k420) + Scan(kScan3)},
        {"quantisation table past its segment",
         Soi() + dqt_short + tables + Frame(64, 48, k420) + Scan(kScan3)},
        {"frame names quantisation table 3",
         head + Frame(64, 48, {{1, 0x22, 3}, {2, 0x11, 1}, {3, 0x11, 1}}) + Scan(kScan3)},
        {"Huffman class 2",
         Soi() + Segment(0xC4, HuffBody(class2)) + tables + Frame(64, 48, k420) + Scan(kScan3)},
        {"Huffman identifier 2",
         Soi() + Segment(0xC4, HuffBody(id2)) + tables + Frame(64, 48, k420) + Scan(kScan3)},
        {"Huffman table without codes",
         Soi() + Segment(0xC4, HuffBody(no_codes)) + tables + Frame(64, 48, k420) + Scan(kScan3)},
        {"Huffman table of 257 symbols",
         Soi() + Segment(0xC4, HuffBody(too_many)) + tables + Frame(64, 48, k420) + Scan(kScan3)},
        {"Huffman table past its segment",
         Soi() + dht_short + tables + Frame(64, 48, k420) + Scan(kScan3)},
        {"scan names an empty slot",
         Soi() + QuantSplit() + Segment(0xC4, HuffBody(StdDcLuma()) + HuffBody(StdAcLuma())) +
             Frame(64, 48, k420) + Scan(kScan3)},
        {"scan names table 2",
         head + Frame(64, 48, k420) + Scan({{1, 0x00}, {2, 0x21}, {3, 0x11}})},
        {"no entry for the luma",
         head + Frame(64, 48, k420) + Scan({{4, 0x00}, {2, 0x11}, {3, 0x11}})},
        {"all identifiers equal", head + Frame(64, 48, {{1, 0x22, 0}, {1, 0x11, 1}, {1, 0x11, 1}}) +
                                      Scan({{1, 0}, {1, 0x11}, {1, 0x11}})},
        {"sampling factor 0",
         head + Frame(64, 48, {{1, 0x22, 0}, {2, 0x10, 1}, {3, 0x11, 1}}) + Scan(kScan3)},
        {"greyscale factor 0", head + Frame(64, 48, {{1, 0x20, 0}}) + Scan({{1, 0}})},
        {"luma 3x2",
         head + Frame(64, 48, {{1, 0x32, 0}, {2, 0x11, 1}, {3, 0x11, 1}}) + Scan(kScan3)},
        {"chroma above luma",
         head + Frame(64, 48, {{1, 0x11, 0}, {2, 0x21, 1}, {3, 0x11, 1}}) + Scan(kScan3)},
        {"chroma ratio 3:2",
         head + Frame(64, 48, {{1, 0x31, 0}, {2, 0x21, 1}, {3, 0x11, 1}}) + Scan(kScan3)},
        {"twelve blocks",
         head + Frame(64, 48, {{1, 0x22, 0}, {2, 0x22, 1}, {3, 0x22, 1}}) + Scan(kScan3)},
        {"no scan at all", head + Frame(64, 48, k420)},
    };
    for (const Case& c : cases) {
        // An expectation, not an assertion, so one wrongly accepted file does not hide the cases
        // after it.
        EXPECT_FALSE(Parse(c.file)) << c.name;
    }
}

TEST_F(HeadersTest, RefusesEveryTruncatedHeader) {
    const Bytes file = Standard();
    // Runs over every proper prefix, from the empty file to one byte short. The full length is
    // left out because that file parses.
    for (std::size_t n = 0; n < file.size(); ++n) {
        EXPECT_FALSE(Parse(Bytes(file.begin(), file.begin() + static_cast<long>(n)))) << n;
    }
}

} // namespace
} // namespace glintwell::test
