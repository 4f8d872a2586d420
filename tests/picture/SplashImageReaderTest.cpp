/*
 * Checks that ReadSplashImage gives back the picture BuildSplashImage packed, apart from the low
 * bits each pixel format drops, and that it refuses damaged or shortened images. Both tests get
 * their input from BuildSplashImage, so a fault in the packing can show up here as well.
 */
#include <gtest/gtest.h>

#include <array>

#include "SplashImage.h"
#include "SplashImageReader.h"

namespace glintwell {
namespace {

// The kept top bits are repeated below themselves to fill a byte. Red 0x56 keeps 21 of 6 bits,
// giving 84 + 1 = 0x55, or 10 of 5 bits, giving 80 + 2 = 0x52. Green has 6 bits in both formats.
struct PixelCase {
    std::array<std::uint8_t, 3> bgr;
    std::array<std::uint8_t, 3> shown18; // what comes back from pixel format 3
    std::array<std::uint8_t, 3> shown16; // ... and from pixel format 5
};

TEST(SplashImageReaderTest, UnpacksBothPixelFormats) {
    const PixelCase kCases[] = {
        {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}},
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {{0, 0, 255}, {0, 0, 255}, {0, 0, 255}},
        {{3, 7, 11}, {0, 4, 8}, {0, 4, 8}},
        {{0x12, 0x34, 0x56}, {0x10, 0x34, 0x55}, {0x10, 0x34, 0x52}},
        {{0x80, 0x80, 0x80}, {0x82, 0x82, 0x82}, {0x84, 0x82, 0x84}},
    };
    std::vector<std::uint8_t> raster(kRasterBytes);
    for (std::size_t i = 0; i < kRasterBytes / 3; ++i) {
        const auto& px = kCases[i % std::size(kCases)].bgr;
        std::copy(px.begin(), px.end(), raster.begin() + 3 * i);
    }
    for (const std::uint32_t format : {kPixelFormat18Bit, kPixelFormat16Bit}) {
        std::vector<std::uint8_t> image(SplashImageSize(format));
        ASSERT_EQ(BuildSplashImage(raster, format, image), image.size());
        SplashPicture picture;
        ASSERT_TRUE(ReadSplashImage(image, picture));
        EXPECT_EQ(picture.pixelFormat, format);
        ASSERT_EQ(picture.raster.size(), kRasterBytes);
        // 997 leaves 1 when divided by the 6 cases, so successive samples go through all of them
        // in turn while only a small part of the raster is compared.
        for (std::size_t i = 0; i < kRasterBytes / 3; i += 997) {
            const PixelCase& c = kCases[i % std::size(kCases)];
            const auto& want = format == kPixelFormat18Bit ? c.shown18 : c.shown16;
            EXPECT_EQ(picture.raster[3 * i], want[0]) << format << " pixel " << i;
            EXPECT_EQ(picture.raster[3 * i + 1], want[1]) << format << " pixel " << i;
            EXPECT_EQ(picture.raster[3 * i + 2], want[2]) << format << " pixel " << i;
        }
    }
}

TEST(SplashImageReaderTest, RefusesWhatIsNotASplashImage) {
    std::vector<std::uint8_t> raster(kRasterBytes, 0x40);
    std::vector<std::uint8_t> image(SplashImageSize(kPixelFormat16Bit));
    ASSERT_GT(BuildSplashImage(raster, kPixelFormat16Bit, image), 0u);

    struct Damage {
        const char* what;
        std::size_t offset;
        std::uint8_t value;
    };
    // Each entry spoils one byte of a good image. Width 800 is 0x0320, so 0x21 at offset 20 makes
    // it 801; likewise 0xE1 at offset 24 makes the height 481.
    const Damage kDamage[] = {
        {"magic", 1, 'X'},         {"magic terminator", 5, 'P'}, {"pixel format", 16, 4},
        {"width", 20, 0x21},       {"height", 24, 0xE1},         {"data size", 33, 0},
        {"data offset", 40, 0x80},
    };
    SplashPicture picture;
    // A value no image carries; finding it again after all the refusals shows that they left the
    // format field alone.
    picture.pixelFormat = 99;
    for (const Damage& d : kDamage) {
        std::vector<std::uint8_t> damaged = image;
        damaged[d.offset] = d.value;
        EXPECT_FALSE(ReadSplashImage(damaged, picture)) << d.what;
    }
    // Cut short: the pixel data must be there whole; the 64 trailing bytes need not.
    EXPECT_FALSE(ReadSplashImage(std::span(image).first(64 + 768000 - 1), picture));
    // Shorter than the 64-byte header, so its fields cannot all be read.
    EXPECT_FALSE(ReadSplashImage(std::span(image).first(10), picture));
    EXPECT_FALSE(ReadSplashImage({}, picture));
    EXPECT_EQ(picture.pixelFormat, 99u);
    EXPECT_TRUE(ReadSplashImage(std::span(image).first(64 + 768000), picture));
}

} // namespace
} // namespace glintwell
