/*
 * Turns a splash image back into 8-bit blue-green-red pixels in two stages. The header check
 * yields a format code, or 0 for a mismatch, and the unpacking loop is then chosen by that code.
 * Only the unpacking stage checks that the pixel data is all there.
 */
#include "SplashImageReader.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "SplashImage.h"

namespace glintwell {
namespace {

std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

// `v` must be at most 63. Repeating the top bits makes full scale reach 255: 63 gives 252 | 3 =
// 255, and 32 gives 128 | 2 = 130.
std::uint8_t Widen6(std::uint32_t v) {
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}
std::uint8_t Widen5(std::uint32_t v) {
    return static_cast<std::uint8_t>((v << 3) | (v >> 2));
}

} // namespace

std::uint32_t SplashImageFormat(std::span<const std::uint8_t> image) {
    if (image.size() < SplashHeader::kSize)
        return 0;
    const std::uint8_t* h = image.data();
    constexpr std::uint8_t kMagic[6] = {'Q', 'V', 'B', 'M', 'P', 0};
    if (!std::equal(kMagic, kMagic + 6, h))
        return 0;
    const std::uint32_t format = Le32(h + 16);
    const std::size_t dataSize = SplashDataSize(format);
    // A size of 0 marks an unknown format code; without that test, a header giving 0 as its data
    // size would match it.
    if (dataSize == 0 || Le32(h + 20) != std::uint32_t(kScreenWidth) ||
        Le32(h + 24) != std::uint32_t(kScreenHeight) || Le32(h + 32) != dataSize ||
        Le32(h + 40) != SplashHeader::kDataOffset)
        return 0;
    return format;
}

bool ReadSplashImage(std::span<const std::uint8_t> image, SplashPicture& out) {
    const std::uint32_t format = SplashImageFormat(image);
    if (format == 0)
        return false;
    const std::uint8_t* h = image.data();
    const std::size_t dataSize = SplashDataSize(format);
    // The subtraction cannot wrap, since the header check has already refused images under 64
    // bytes.
    if (image.size() - SplashHeader::kDataOffset < dataSize)
        return false;

    // Filled separately and moved into `out` last, so a failed allocation leaves `out` untouched.
    std::vector<std::uint8_t> raster(kRasterBytes);
    const std::uint8_t* src = h + SplashHeader::kDataOffset;
    std::uint8_t* dst = raster.data();
    const std::size_t pixels = std::size_t{kScreenWidth} * kScreenHeight;
    if (format == kPixelFormat18Bit) {
        for (std::size_t i = 0; i < pixels; ++i, src += 3, dst += 3) {
            const std::uint32_t v = src[0] | (src[1] << 8) | (src[2] << 16);
            dst[0] = Widen6(v & 63);
            dst[1] = Widen6((v >> 6) & 63);
            dst[2] = Widen6((v >> 12) & 63);
        }
    } else {
        // Blue sits in the low bits: 0xF800 unpacks to blue 0, green 0, red 31, widened to 255.
        for (std::size_t i = 0; i < pixels; ++i, src += 2, dst += 3) {
            const std::uint32_t v = src[0] | (src[1] << 8);
            dst[0] = Widen5(v & 31);
            dst[1] = Widen6((v >> 5) & 63);
            dst[2] = Widen5((v >> 11) & 31);
        }
    }
    out.pixelFormat = format;
    out.raster = std::move(raster);
    return true;
}

} // namespace glintwell
