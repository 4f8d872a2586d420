// The structure walk that tells a picture file's format, its first frame and whether it runs
// whole to its end marker.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "PictureBudget.h"
#include "PictureFacts.h"
#include "PictureFiles.h"

namespace glintwell::test {
namespace {

struct Case {
    const char* file; // below the fixtures folder
    PictureFormat format;
    std::uint8_t frame;
    std::uint8_t precision;
    std::uint8_t components;
    std::uint32_t width, height;
    bool complete;
};

class PictureFactsOfFixtures : public ::testing::TestWithParam<Case> {};

TEST_P(PictureFactsOfFixtures, AreReadFromTheFile) {
    const Case c = GetParam();
    const std::vector<std::uint8_t> bytes = testing::ReadBytes(testing::FixtureDir() / c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    const PictureFacts f = ReadPictureFacts(bytes);
    EXPECT_EQ(f.format, c.format);
    EXPECT_EQ(f.frame_marker, c.frame);
    EXPECT_EQ(f.precision, c.precision);
    EXPECT_EQ(f.components, c.components);
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    EXPECT_EQ(f.complete, c.complete);
    // Every shorter piece of the file is not whole (and is read within its bounds).
    if (c.complete) {
        for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 7) {
            const std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + cut);
            EXPECT_FALSE(ReadPictureFacts(part).complete) << c.file << " cut at " << cut;
        }
    }
}

constexpr auto kJpeg = PictureFormat::kJpeg;
constexpr auto kPng = PictureFormat::kPng;

INSTANTIATE_TEST_SUITE_P(
    Fixtures, PictureFactsOfFixtures,
    ::testing::Values(
        Case{"s420_83x61.jpg", kJpeg, 0xC0, 8, 3, 83, 61, true},
        Case{"exif_thumbnail_444_61x47.jpg", kJpeg, 0xC0, 8, 3, 61, 47, true},
        Case{"restart_fill_bytes_444_90x50.jpg", kJpeg, 0xC0, 8, 3, 90, 50, true},
        Case{"formats/progressive_420_83x61.jpg", kJpeg, 0xC2, 8, 3, 83, 61, true},
        Case{"formats/arithmetic_444_83x61.jpg", kJpeg, 0xC9, 8, 3, 83, 61, true},
        Case{"formats/arithmetic_progressive_422_83x61.jpg", kJpeg, 0xCA, 8, 3, 83, 61, true},
        Case{"formats/cmyk_progressive_16x16.jpg", kJpeg, 0xC2, 8, 4, 16, 16, true},
        Case{"formats/precision12_16x16.jpg", kJpeg, 0xC1, 12, 3, 16, 16, true},
        Case{"formats/cut_progressive_420_83x61.jpg", kJpeg, 0xC2, 8, 3, 83, 61, false},
        Case{"formats/rgba16_interlaced_37x23.png", kPng, 0, 16, 6, 37, 23, true},
        Case{"formats/palette8_trns_37x23.png", kPng, 0, 8, 3, 37, 23, true},
        Case{"formats/cut_rgb8_37x23.png", kPng, 0, 8, 2, 37, 23, false}));

TEST(PictureFacts, OtherFilesAreOfNoKnownFormat) {
    const std::string text = "plain text";
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    EXPECT_EQ(ReadPictureFacts(bytes).format, PictureFormat::kUnknown);
    EXPECT_EQ(ReadPictureFacts({}).format, PictureFormat::kUnknown);
}

TEST(PictureFacts, PlatformFramesAreTheExtendedAndProgressiveOnes) {
    for (int m = 0xC0; m <= 0xCF; ++m) {
        const bool platform = m == 0xC1 || m == 0xC2 || m == 0xC9 || m == 0xCA;
        EXPECT_EQ(IsPlatformJpegFrame(static_cast<std::uint8_t>(m)), platform) << m;
    }
}

// A greyscale JPEG of frame `frame` whose scans (each given by its spectral selection start
// and its entropy-coded bytes) follow one another up to the end-of-image marker.
using ScanList = std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>>;

std::vector<std::uint8_t> Scans(std::uint8_t frame, const ScanList& scans) {
    std::vector<std::uint8_t> b = {0xFF, 0xD8, 0xFF, frame, 0, 11, 8, 0, 16, 0, 16, 1, 1, 0x11, 0};
    for (const auto& [start, data] : scans) {
        const std::uint8_t end = start == 0 ? 0 : 63;
        b.insert(b.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0, start, end, 0});
        b.insert(b.end(), data.begin(), data.end());
    }
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

// Every Huffman-coded scan has data, and so has every arithmetic-coded one but a
// progressive DC scan of values that are all zero.
TEST(PictureFacts, AScanWithoutDataIsTold) {
    struct Row {
        std::uint8_t frame;
        ScanList scans;
        bool without_data;
    };
    const std::vector<std::uint8_t> none, one = {0x42};
    const Row rows[] = {
        {0xC2, {{0, one}, {1, one}}, false},
        {0xC2, {{0, one}, {1, none}}, true},
        {0xC2, {{0, none}, {1, one}}, true},
        {0xC1, {{0, none}}, true},
        {0xCA, {{0, none}, {1, one}}, false}, // all-zero DC values
        {0xCA, {{0, one}, {1, none}}, true},
        {0xCA, {{0, none}}, true},            // no data in any scan
        {0xC9, {{0, none}}, true},
    };
    for (const Row& row : rows) {
        const PictureFacts f = ReadPictureFacts(Scans(row.frame, row.scans));
        ASSERT_TRUE(f.complete);
        EXPECT_EQ(f.scans, row.scans.size());
        EXPECT_EQ(f.scan_without_data, row.without_data)
            << std::hex << int{row.frame} << " scans " << row.scans.size();
    }
}

// The coded data is what a decoder reads the pixels from: a JPEG's scan data (restart
// markers and stuffed bytes within it included), not its comments; a PNG's IDAT chunks, not
// its text.
TEST(PictureFacts, CodedBytesAreTheScansAndIdatChunksOnly) {
    std::vector<std::uint8_t> jpeg = Scans(0xC2, {{0, {1, 2, 0xFF, 0x00, 3}}, {1, {4, 0xFF, 0xD0, 5}}});
    EXPECT_EQ(ReadPictureFacts(jpeg).coded_bytes, 9u);
    const std::vector<std::uint8_t> comment = {0xFF, 0xFE, 0x03, 0xE8};
    jpeg.insert(jpeg.begin() + 2, comment.begin(), comment.end());
    jpeg.insert(jpeg.begin() + 6, 998, 'x');
    const PictureFacts padded = ReadPictureFacts(jpeg);
    ASSERT_TRUE(padded.complete);
    EXPECT_EQ(padded.coded_bytes, 9u);

    const auto chunk = [](const char* type, std::size_t length) {
        std::vector<std::uint8_t> c = {0, 0, static_cast<std::uint8_t>(length >> 8),
                                       static_cast<std::uint8_t>(length)};
        c.insert(c.end(), type, type + 4);
        c.insert(c.end(), length + 4, 0); // data, then a CRC that is not checked here
        return c;
    };
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (const auto& c : {chunk("IHDR", 13), chunk("tEXt", 900), chunk("IDAT", 300),
                          chunk("IDAT", 20), chunk("IEND", 0)})
        png.insert(png.end(), c.begin(), c.end());
    const PictureFacts f = ReadPictureFacts(png);
    ASSERT_TRUE(f.complete);
    EXPECT_EQ(f.coded_bytes, 320u);
}

// What a PNG's IDAT data inflates to: each row with its filter byte, for each of Adam7's
// seven passes when interlaced; and what its file can therefore hold.
TEST(PictureBudget, APngsRowsAndWhatItsDataCanHold) {
    const auto png = [](std::uint32_t w, std::uint32_t h, std::uint8_t depth, std::uint8_t type,
                        bool interlaced, std::uint64_t idat) {
        PictureFacts f;
        f.format = PictureFormat::kPng;
        f.width = w;
        f.height = h;
        f.precision = depth;
        f.components = type;
        f.interlaced = interlaced;
        f.coded_bytes = idat;
        return f;
    };
    EXPECT_EQ(PngInflatedBytes(png(37, 23, 8, 2, false, 0)), 23u * (1 + 111));
    EXPECT_EQ(PngInflatedBytes(png(8, 8, 8, 0, false, 0)), 72u);
    EXPECT_EQ(PngInflatedBytes(png(8, 8, 8, 0, true, 0)), 2u + 2 + 3 + 6 + 10 + 20 + 36);
    EXPECT_EQ(PngInflatedBytes(png(9, 1, 1, 0, false, 0)), 3u);
    EXPECT_EQ(PngInflatedBytes(png(0x7FFFFFFF, 0x7FFFFFFF, 16, 6, false, 0)),
              ~std::uint64_t{0});

    // 12000 x 9000 RGB rows: 324,009,000 bytes, which 313,963 bytes of IDAT can hold.
    EXPECT_EQ(WorkingBytesAllowed(png(12000, 9000, 8, 2, false, 313963)), kMaxWorkingBytes);
    EXPECT_EQ(WorkingBytesAllowed(png(12000, 9000, 8, 2, false, 313962)), 313962u * 512);
    // A JPEG is allowed 512 bytes for each byte of scan data, between 64 MiB and 1 GiB.
    PictureFacts jpeg;
    jpeg.format = PictureFormat::kJpeg;
    jpeg.coded_bytes = 1'000'000;
    EXPECT_EQ(WorkingBytesAllowed(jpeg), 512'000'000u);
    jpeg.coded_bytes = 1000;
    EXPECT_EQ(WorkingBytesAllowed(jpeg), kFreeWorkingBytes);
    jpeg.coded_bytes = ~std::uint64_t{0};
    EXPECT_EQ(WorkingBytesAllowed(jpeg), kMaxWorkingBytes);
}

} // namespace
} // namespace glintwell::test
