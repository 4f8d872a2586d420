#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace glintwell {

// A splash image unpacked again: what the writer shows from it.
struct SplashPicture {
    std::uint32_t pixelFormat = 0;    // 3 or 5
    std::vector<std::uint8_t> raster; // 800 x 480, blue-green-red, rows top to bottom
};

// Unpacks a splash image (64-byte header, pixel data, ...) into a screen raster, widening
// each channel back to 8 bits by repeating its top bits. False, leaving `out` as it was,
// when the header is not that of an 800 x 480 splash image in pixel format 3 or 5 or the
// bytes end before the pixel data does.
bool ReadSplashImage(std::span<const std::uint8_t> image, SplashPicture& out);

// The pixel format (3 or 5) that the header at the start of `image` gives, 0 when `image`
// does not begin with the header of an 800 x 480 splash image (ReadSplashImage's check of
// the header, without the pixel data).
std::uint32_t SplashImageFormat(std::span<const std::uint8_t> image);

} // namespace glintwell
