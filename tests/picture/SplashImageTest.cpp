/*
 * Checks the exact bytes BuildSplashImage writes: a 64-byte header, the pixels, and 64 zero bytes,
 * with three bytes per pixel for code 3 and two for code 5. Each test starts from the fixture's
 * black raster and an output buffer filled with a marker value, sets the pixels it needs, builds
 * an image and looks at chosen offsets. The returned size is checked as well, 0 being a refusal.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "SplashImage.h"

namespace glintwell {
namespace {

struct PackingCase {
    std::uint8_t b, g, r;
    // Six bits per channel, blue lowest, stored low byte first. For 0x12, 0x34, 0x56 that is 4 +
    // (13 << 6) + (21 << 12) = 0x015344, hence 44 53 01.
    std::array<std::uint8_t, 3> code3;
    // Five bits of blue, six of green, five of red: the same pixel gives 2 + (13 << 5) + (10 <<
    // 11) = 0x51A2, hence A2 51.
    std::array<std::uint8_t, 2> code5;
};

const PackingCase kPackingCases[] = {
    {255, 255, 255, {0xFF, 0xFF, 0x03}, {0xFF, 0xFF}},
    {0, 0, 0, {0x00, 0x00, 0x00}, {0x00, 0x00}},
    {0, 0, 255, {0x00, 0xF0, 0x03}, {0x00, 0xF8}}, // pure red
    {0, 255, 0, {0xC0, 0x0F, 0x00}, {0xE0, 0x07}}, // pure green
    {255, 0, 0, {0x3F, 0x00, 0x00}, {0x1F, 0x00}}, // pure blue
    {3, 7, 11, {0x40, 0x20, 0x00}, {0x20, 0x08}},  // low bits vanish
    {0x12, 0x34, 0x56, {0x44, 0x53, 0x01}, {0xA2, 0x51}},
};

class SplashImageTest : public ::testing::Test {
protected:
    std::vector<std::uint8_t> raster = std::vector<std::uint8_t>(kRasterBytes, 0);
    // Larger than either image, so there are bytes past the end to look at; 0xAA shows which ones
    // were not written.
    std::vector<std::uint8_t> out = std::vector<std::uint8_t>(2'560'064, 0xAA);

    // Expects x from 0 to 799 and y from 0 to 479.
    void SetPixel(int x, int y, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
        std::uint8_t* p = &raster[y * kRasterRowBytes + x * 3];
        p[0] = b;
        p[1] = g;
        p[2] = r;
    }
};

TEST_F(SplashImageTest, PacksEveryExamplePixelInBothFormats) {
    for (const PackingCase& c : kPackingCases) {
        SCOPED_TRACE(testing::Message()
                     << "bgr " << int(c.b) << "," << int(c.g) << "," << int(c.r));
        SetPixel(0, 0, c.b, c.g, c.r);
        // The last pixel gets the same colour as the first, so both ends of the pixel data are
        // compared.
        SetPixel(799, 479, c.b, c.g, c.r);

        // 64 + 800 x 480 x 3 + 64; with two bytes per pixel the sum is 768,128.
        ASSERT_EQ(BuildSplashImage(raster, 3, out), 1'152'128u);
        EXPECT_EQ(out[64], c.code3[0]);
        EXPECT_EQ(out[65], c.code3[1]);
        EXPECT_EQ(out[66], c.code3[2]);
        // The last pixel ends at 1,152,064.
        EXPECT_EQ(out[1'152'061], c.code3[0]);
        EXPECT_EQ(out[1'152'062], c.code3[1]);
        EXPECT_EQ(out[1'152'063], c.code3[2]);

        ASSERT_EQ(BuildSplashImage(raster, 5, out), 768'128u);
        EXPECT_EQ(out[64], c.code5[0]);
        EXPECT_EQ(out[65], c.code5[1]);
        EXPECT_EQ(out[768'062], c.code5[0]);
        EXPECT_EQ(out[768'063], c.code5[1]);
    }
}

TEST_F(SplashImageTest, PixelsFollowRowMajorOrderWithoutGaps) {
    SetPixel(1, 0, 255, 255, 255); // second pixel of the first row
    SetPixel(0, 1, 255, 255, 255); // first pixel of the second row
    ASSERT_EQ(BuildSplashImage(raster, 3, out), 1'152'128u);
    EXPECT_EQ(out[67], 0xFF);
    // A row of 800 pixels takes 2400 bytes in code 3 and 1600 in code 5. The byte before it
    // belongs to the black end of row 0 and must stay 0.
    EXPECT_EQ(out[64 + 2400], 0xFF);
    EXPECT_EQ(out[64 + 2399], 0x00);
    ASSERT_EQ(BuildSplashImage(raster, 5, out), 768'128u);
    EXPECT_EQ(out[66], 0xFF);
    EXPECT_EQ(out[64 + 1600], 0xFF);
    EXPECT_EQ(out[64 + 1599], 0x00);
}

TEST_F(SplashImageTest, HeaderBytesForCode5) {
    ASSERT_EQ(BuildSplashImage(raster, 5, out), 768'128u);
    // Starts as zeros and is compared whole, so header bytes not set below must be 0 too.
    std::array<std::uint8_t, 64> expected{};
    const std::uint8_t fields[] = {'Q',  'V',  'B', 'M', 'P',  0,    0, 0,                // 0..7
                                   0x2C, 0,    0,   0,   0x01, 0,    0, 0, 0x05, 0, 0, 0, // 8..19
                                   0x20, 0x03, 0,   0,   0xE0, 0x01, 0, 0};               // 20..27
    std::copy(std::begin(fields), std::end(fields), expected.begin());
    // 768,000 is 0x000BB800, low byte first.
    const std::uint8_t dataSize[] = {0x00, 0xB8, 0x0B, 0x00};
    std::copy(std::begin(dataSize), std::end(dataSize), expected.begin() + 32);
    // The pixel data starts at offset 64, right after the header.
    expected[40] = 0x40;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
}

TEST_F(SplashImageTest, HeaderForCode3CarriesItsFormatAndDataSize) {
    ASSERT_EQ(BuildSplashImage(raster, 3, out), 1'152'128u);
    EXPECT_EQ(out[16], 3);
    // 1,152,000 = 0x00119400
    EXPECT_EQ(out[32], 0x00);
    EXPECT_EQ(out[33], 0x94);
    EXPECT_EQ(out[34], 0x11);
    EXPECT_EQ(out[35], 0x00);
}

TEST_F(SplashImageTest, TrailingBytesAreZeroAndNothingBeyondIsTouched) {
    // White pixels pack to non-zero bytes, so pixel data running into the trailing bytes would be
    // seen.
    std::fill(raster.begin(), raster.end(), std::uint8_t{0xFF});
    for (std::uint32_t code : {3u, 5u}) {
        // The code 5 image is the shorter one; without this refill, the byte after it would still
        // hold data of the code 3 image.
        std::fill(out.begin(), out.end(), std::uint8_t{0xAA});
        const std::size_t n = BuildSplashImage(raster, code, out);
        ASSERT_EQ(n, SplashImageSize(code));
        for (std::size_t i = n - 64; i < n; ++i)
            ASSERT_EQ(out[i], 0) << "offset " << i;
        EXPECT_EQ(out[n], 0xAA);
    }
}

TEST_F(SplashImageTest, RefusesWhatItCannotPack) {
    // One byte less than the whole image, trailing bytes included.
    std::vector<std::uint8_t> small(768'127);
    EXPECT_EQ(BuildSplashImage(raster, 5, small), 0u);
    std::vector<std::uint8_t> exact(768'128);
    // The accepted call writes to its own buffer, so `out` is only ever passed to refused calls
    // and the last check holds for them.
    EXPECT_EQ(BuildSplashImage(raster, 5, exact), 768'128u);
    EXPECT_EQ(BuildSplashImage(raster, 4, out), 0u);
    EXPECT_EQ(BuildSplashImage(std::span(raster).first(kRasterBytes - 1), 5, out), 0u);
    EXPECT_EQ(out[0], 0xAA) << "a refused call writes nothing";
}

} // namespace
} // namespace glintwell
