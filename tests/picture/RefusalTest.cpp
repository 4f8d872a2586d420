// Every refusal comes with its reason: each case changes a few bytes of a committed
// fixture (or cuts it short) and expects Convert to fail with that reason, and the
// reason to have a text for the user.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CPictureConverter.h"
#include "PictureFiles.h"
#include "ScreenRaster.h"

namespace glintwell {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Refusal = CPictureConverter::Refusal;

// Offset of the 0xFF of the first marker with `code` among the header segments (walked
// by their lengths up to the scan header), or 0 when there is none.
std::size_t FindMarker(const Bytes& jpeg, std::uint8_t code) {
    // Starts past the two bytes of the start-of-image marker, so a found offset is at least 2 and
    // cannot be mistaken for the 0 that means none.
    std::size_t p = 2;
    while (p + 3 < jpeg.size()) {
        if (jpeg[p + 1] == code) {
            return p;
        }
        // Tested after the wanted code, so that the scan header itself can be searched for. Beyond
        // it comes entropy-coded data, which has no segment lengths to walk by.
        if (jpeg[p + 1] == 0xDA) {
            return 0;
        }
        // The length is stored high byte first and counts its own two bytes but not the marker's
        // two: a length of 17 puts the next marker at p + 19.
        p += 2 + ((std::size_t{jpeg[p + 2]} << 8) | jpeg[p + 3]);
    }
    return 0;
}

// Where the scan's entropy-coded data begins.
std::size_t DataStart(const Bytes& jpeg) {
    // The scan header must be present. With three components its length is 12, and the data begins
    // 14 bytes after its 0xFF.
    const std::size_t sos = FindMarker(jpeg, 0xDA);
    return sos + 2 + ((std::size_t{jpeg[sos + 2]} << 8) | jpeg[sos + 3]);
}

Bytes Fixture(const char* name) {
    return testing::ReadBytes(testing::FixtureDir() / name);
}

struct Case {
    const char* name;
    const char* fixture;
    // Edits a fresh copy of the fixture in place, so no case sees the damage of another.
    std::function<void(Bytes&)> damage;
    Refusal expected;
};

// Offsets count from the marker's 0xFF: the code is at 1, the length at 2 and 3, the content from
// 4 on. In a frame header the width is at 7 and 8, the component count at 9, the first component's
// sampling at 11 and its quantisation table at 12, the second one's sampling at 14. In a scan
// header the component count is at 4 and the first component's Huffman tables at 6.
const Case kCases[] = {
    {"png file", "s420_83x61.jpg",
     [](Bytes& b) {
         // The PNG signature and the beginning of its first chunk; they replace the whole JPEG,
         // not only its start.
         const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                            0,    0,   0,   13,  'I',  'H',  'D',  'R'};
         b.assign(png.begin(), png.end());
     },
     Refusal::kNotJpeg},
    {"progressive", "s420_83x61.jpg", [](Bytes& b) { b[FindMarker(b, 0xC0) + 1] = 0xC2; },
     Refusal::kProgressive},
    {"extended sequential", "s420_83x61.jpg", [](Bytes& b) { b[FindMarker(b, 0xC0) + 1] = 0xC1; },
     Refusal::kNotBaseline},
    {"lossless", "grey_75x50.jpg", [](Bytes& b) { b[FindMarker(b, 0xC0) + 1] = 0xC3; },
     Refusal::kNotBaseline},
    {"arithmetic coding", "s444_61x47.jpg", [](Bytes& b) { b[FindMarker(b, 0xC0) + 1] = 0xC9; },
     Refusal::kNotBaseline},
    {"four components", "s420_83x61.jpg", [](Bytes& b) { b[FindMarker(b, 0xC0) + 9] = 4; },
     Refusal::kComponentCount},
    {"luma 3x3", "s420_83x61.jpg", [](Bytes& b) { b[FindMarker(b, 0xC0) + 11] = 0x33; },
     Refusal::kSamplingLayout},
    {"chroma finer than luma", "s420_83x61.jpg",
     [](Bytes& b) { b[FindMarker(b, 0xC0) + 14] = 0x22 + 0x11; }, Refusal::kSamplingLayout},
    {"one component per scan", "s444_61x47.jpg", [](Bytes& b) { b[FindMarker(b, 0xDA) + 4] = 1; },
     Refusal::kSeparateScans},
    {"16-bit quantisation table", "s420_83x61.jpg",
     [](Bytes& b) { b[FindMarker(b, 0xDB) + 4] |= 0x10; }, Refusal::kBadQuantTable},
    {"quantisation table 3", "grey_75x50.jpg", [](Bytes& b) { b[FindMarker(b, 0xC0) + 12] = 3; },
     Refusal::kBadQuantTable},
    {"Huffman class 2", "s420_83x61.jpg", [](Bytes& b) { b[FindMarker(b, 0xC4) + 4] = 0x20; },
     Refusal::kBadHuffmanTable},
    {"Huffman table 1 not defined", "grey_75x50.jpg",
     [](Bytes& b) { b[FindMarker(b, 0xDA) + 6] = 0x11; }, Refusal::kMissingTable},
    {"no frame header", "s420_83x61.jpg", [](Bytes& b) { b[FindMarker(b, 0xC0) + 1] = 0xE5; },
     Refusal::kNoFrame},
    {"end of image before the scan", "s420_83x61.jpg",
     [](Bytes& b) {
         // The cut falls just before the scan header and the end marker takes its place, so the
         // headers end properly and only the scan is absent.
         b.resize(FindMarker(b, 0xDA));
         b.push_back(0xFF);
         b.push_back(0xD9);
     },
     Refusal::kNoScan},
    {"width 0", "s420_83x61.jpg",
     [](Bytes& b) {
         const std::size_t f = FindMarker(b, 0xC0);
         // Both bytes of the width are cleared, since 83 is stored as 0x00 0x53; the height stays
         // as it was.
         b[f + 7] = b[f + 8] = 0;
     },
     Refusal::kZeroSize},
    {"cut inside the headers", "s420_83x61.jpg",
     [](Bytes& b) { b.resize(FindMarker(b, 0xC4) + 9); }, Refusal::kHeadersEndEarly},
    {"cut inside the data", "s420_83x61.jpg",
     [](Bytes& b) { b.resize(DataStart(b) + (b.size() - DataStart(b)) / 2); },
     Refusal::kDataEndsEarly},
};

TEST(RefusalTest, EachRefusalNamesItsReason) {
    for (const Case& c : kCases) {
        Bytes jpeg = Fixture(c.fixture);
        ASSERT_FALSE(jpeg.empty()) << c.fixture;
        c.damage(jpeg);
        Bytes raster(kRasterBytes);
        // Each case gets its own converter, so a reason cannot be left over from the case before.
        CPictureConverter converter;
        const ConversionResult result = converter.Convert(jpeg, raster);
        EXPECT_FALSE(result) << c.name;
        EXPECT_EQ(result.refusal, c.expected)
            << c.name << ": reason " << CPictureConverter::RefusalText(result.refusal);
        // The empty text belongs to kNone, as the next test checks.
        EXPECT_NE(std::string(CPictureConverter::RefusalText(result.refusal)), "") << c.name;
    }
}

TEST(RefusalTest, NoReasonAfterASuccessAndOneForAMissingRaster) {
    const Bytes jpeg = Fixture("s420_83x61.jpg");
    Bytes raster(kRasterBytes);
    CPictureConverter converter;
    // A refusal does not stay with the converter: the next picture converts.
    EXPECT_EQ(converter.Convert(Bytes{0x89, 0x50, 0x4E, 0x47}, raster).refusal, Refusal::kNotJpeg);
    const ConversionResult result = converter.Convert(jpeg, raster);
    ASSERT_TRUE(result);
    EXPECT_EQ(result.refusal, Refusal::kNone);
    EXPECT_EQ(std::string(CPictureConverter::RefusalText(Refusal::kNone)), "");

    // One byte short of a full raster. The picture is the one that has just converted, so the
    // reason can only come from the buffer.
    Bytes small(kRasterBytes - 1);
    EXPECT_EQ(converter.Convert(jpeg, small).refusal, Refusal::kNoBuffers);
}

TEST(RefusalTest, TheProgressiveTextTellsWhatToDo) {
    // The text is compared word for word, so a change of its wording has to be made here too.
    EXPECT_EQ(std::string(CPictureConverter::RefusalText(Refusal::kProgressive)),
              "progressive JPEG: only baseline JPEGs can be loaded; save the picture again as a "
              "baseline JPEG");
}

} // namespace
} // namespace glintwell
