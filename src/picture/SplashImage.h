#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "FitChoice.h"
#include "MarginPaint.h"
#include "ScreenRaster.h"

namespace glintwell {

// Pixel format codes carried in the splash image header.
inline constexpr std::uint32_t kPixelFormat18Bit = 3; // 18-bit pixels in three bytes
inline constexpr std::uint32_t kPixelFormat16Bit = 5; // 5-6-5 pixels in two bytes

// The 64-byte header in front of the splash image's pixel data.
struct SplashHeader {
    static constexpr std::size_t kSize = 64;
    static constexpr std::uint32_t kHeaderSize = 44;
    static constexpr std::uint32_t kPictureCount = 1;
    static constexpr std::uint32_t kDataOffset = 64;

    std::uint32_t pixel_format = kPixelFormat16Bit;
    std::uint32_t width = kScreenWidth;
    std::uint32_t height = kScreenHeight;
    std::uint32_t data_size = 0;

    // Writes all 64 bytes (fields little-endian, every other byte zero).
    void Encode(std::span<std::uint8_t, kSize> out) const;
};

// Bytes of pixel data for a pixel format code: 1,152,000 (code 3), 768,000 (code 5), else 0.
std::size_t SplashDataSize(std::uint32_t pixelFormat);

// Whole splash image length: header, pixel data and the 64 trailing bytes
// (1,152,128 for code 3, 768,128 for code 5), or 0 for an unknown code.
std::size_t SplashImageSize(std::uint32_t pixelFormat);

// Packs an 800 x 480 blue-green-red raster into the splash image in `out`: header,
// pixel data, then 64 zero bytes. Returns the image's length, or 0 (and writes nothing)
// when the raster is not exactly one screen, the code is neither 3 nor 5, or `out` is
// shorter than the image.
std::size_t BuildSplashImage(std::span<const std::uint8_t> raster, std::uint32_t pixelFormat,
                             std::span<std::uint8_t> out);
// The same with the channels of the fitted picture's `picture` area cut to the writer's
// levels as `dither` says (ScreenDither); the margins around it are cut to their top bits
// as always. DitherMode::kNone gives exactly the bytes of the plain BuildSplashImage.
std::size_t BuildSplashImage(std::span<const std::uint8_t> raster, std::uint32_t pixelFormat,
                             std::span<std::uint8_t> out, DitherMode dither,
                             const CoveredArea& picture);

} // namespace glintwell
