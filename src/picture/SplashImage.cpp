/*
 * Turns the finished 800 x 480 screen raster into one image in memory: a header, the packed pixels
 * and a zeroed trailer. Both builders first go through BeginImage, which checks the arguments and
 * writes the header, then pack the pixels from the data offset on and clear the trailer. They
 * return the image's length, or 0 when the arguments do not do. The plain builder cuts each
 * channel by shifting; the dithering one takes its levels row by row from ScreenDither and packs
 * them into the same bit layout.
 */
#include "SplashImage.h"

#include <algorithm>

#include "ScreenDither.h"

namespace glintwell {
namespace {

// Stores the value lowest byte first whatever the host's byte order, and needs no alignment of
// `p`: 0x01020304 becomes 04 03 02 01.
void PutLe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Counted in the image's length but not in the header's data_size, which covers the pixels alone.
constexpr std::size_t kTrailerBytes = 64;

} // namespace

void SplashHeader::Encode(std::span<std::uint8_t, kSize> out) const {
    // Clearing first makes every byte that no field below covers zero, whatever the buffer held
    // before.
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    constexpr char kMagic[] = "QVBMP"; // five letters and the terminating zero
    std::copy(kMagic, kMagic + sizeof kMagic, out.begin());
    std::uint8_t* p = out.data();
    PutLe32(p + 8, kHeaderSize);
    PutLe32(p + 12, kPictureCount);
    PutLe32(p + 16, pixel_format);
    PutLe32(p + 20, width);
    PutLe32(p + 24, height);
    PutLe32(p + 32, data_size);
    PutLe32(p + 40, kDataOffset);
}

// Gives 1,152,000 bytes for the 18-bit format, whose pixels take three bytes each, and 768,000 for
// the 16-bit one. The 0 for any other code is what makes BeginImage refuse it.
std::size_t SplashDataSize(std::uint32_t pixelFormat) {
    const std::size_t pixels = std::size_t{kScreenWidth} * kScreenHeight;
    switch (pixelFormat) {
    case kPixelFormat18Bit:
        return pixels * 3;
    case kPixelFormat16Bit:
        return pixels * 2;
    default:
        return 0;
    }
}

std::size_t SplashImageSize(std::uint32_t pixelFormat) {
    const std::size_t data = SplashDataSize(pixelFormat);
    return data == 0 ? 0 : SplashHeader::kSize + data + kTrailerBytes;
}

namespace {

// Writes the header of an image of `pixelFormat` into `out`; the image's length, or 0 (and
// nothing written) when the raster, the code or `out` does not do.
std::size_t BeginImage(std::span<const std::uint8_t> raster, std::uint32_t pixelFormat,
                       std::span<std::uint8_t> out) {
    const std::size_t total = SplashImageSize(pixelFormat);
    // `out` may be larger than the image; the bytes past `total` are left as they are.
    if (total == 0 || raster.size() != kRasterBytes || out.size() < total)
        return 0;

    SplashHeader header;
    header.pixel_format = pixelFormat;
    header.data_size = static_cast<std::uint32_t>(SplashDataSize(pixelFormat));
    header.Encode(out.first<SplashHeader::kSize>());
    return total;
}

} // namespace

// The header is written before the raster is read, so the two buffers must not overlap.
std::size_t BuildSplashImage(std::span<const std::uint8_t> raster, std::uint32_t pixelFormat,
                             std::span<std::uint8_t> out) {
    const std::size_t total = BeginImage(raster, pixelFormat, out);
    if (total == 0)
        return 0;

    // Every row length is a multiple of 4 and the data starts at 64, so the rows of both
    // formats follow one another without alignment gaps.
    std::uint8_t* dst = out.data() + SplashHeader::kDataOffset;
    const std::uint8_t* src = raster.data();
    const std::size_t pixels = std::size_t{kScreenWidth} * kScreenHeight;
    if (pixelFormat == kPixelFormat18Bit) {
        for (std::size_t i = 0; i < pixels; ++i, src += 3, dst += 3) {
            const std::uint32_t b6 = src[0] >> 2, g6 = src[1] >> 2, r6 = src[2] >> 2;
            // Blue takes bits 0 to 5, green 6 to 11 and red 12 to 17, so the third byte holds just
            // red's top two bits. Blue 255, green 0, red 128 give levels 63, 0, 32, v = 0x2003F
            // and bytes 3F 00 02.
            const std::uint32_t v = b6 | (g6 << 6) | (r6 << 12);
            dst[0] = static_cast<std::uint8_t>(v);
            dst[1] = static_cast<std::uint8_t>(v >> 8);
            dst[2] = static_cast<std::uint8_t>(v >> 16);
        }
    } else {
        for (std::size_t i = 0; i < pixels; ++i, src += 3, dst += 2) {
            const std::uint32_t b5 = src[0] >> 3, g6 = src[1] >> 2, r5 = src[2] >> 3;
            // Blue 255, green 128, red 255 give levels 31, 32, 31, v = 0xFC1F and bytes 1F FC.
            const std::uint32_t v = (r5 << 11) | (g6 << 5) | b5;
            dst[0] = static_cast<std::uint8_t>(v);
            dst[1] = static_cast<std::uint8_t>(v >> 8);
        }
    }
    // `dst` has moved past the last pixel, so the trailer follows the data directly.
    std::fill(dst, dst + kTrailerBytes, std::uint8_t{0});
    return total;
}

std::size_t BuildSplashImage(std::span<const std::uint8_t> raster, std::uint32_t pixelFormat,
                             std::span<std::uint8_t> out, DitherMode dither,
                             const CoveredArea& picture) {
    if (dither == DitherMode::kNone)
        return BuildSplashImage(raster, pixelFormat, out);
    const std::size_t total = BeginImage(raster, pixelFormat, out);
    if (total == 0)
        return 0;

    const bool deep = pixelFormat == kPixelFormat18Bit;
    // In the raster's channel order: blue, green, red. Green has six bits in both formats.
    const std::uint32_t top[3] = {deep ? 63u : 31u, 63u, deep ? 63u : 31u};
    // One cutter serves the whole image, because diffusion carries errors from each row to the
    // next; the loop below must therefore run from row 0 down without skipping.
    ScreenDither cut(dither, top, picture);
    std::uint8_t levels[kRasterRowBytes];
    std::uint8_t* dst = out.data() + SplashHeader::kDataOffset;
    for (std::uint32_t y = 0; y < static_cast<std::uint32_t>(kScreenHeight); ++y) {
        cut.CutRow(raster.data() + y * kRasterRowBytes, y, levels);
        const std::uint8_t* l = levels;
        if (deep) {
            for (int x = 0; x < kScreenWidth; ++x, l += 3, dst += 3) {
                // The levels are already cut to 0 to 63, so they are packed without a further
                // shift; a larger one would spill into the next channel's bits.
                const std::uint32_t v = l[0] | (std::uint32_t{l[1]} << 6) | (std::uint32_t{l[2]} << 12);
                dst[0] = static_cast<std::uint8_t>(v);
                dst[1] = static_cast<std::uint8_t>(v >> 8);
                dst[2] = static_cast<std::uint8_t>(v >> 16);
            }
        } else {
            for (int x = 0; x < kScreenWidth; ++x, l += 3, dst += 2) {
                const std::uint32_t v = (std::uint32_t{l[2]} << 11) | (std::uint32_t{l[1]} << 5) | l[0];
                dst[0] = static_cast<std::uint8_t>(v);
                dst[1] = static_cast<std::uint8_t>(v >> 8);
            }
        }
    }
    std::fill(dst, dst + kTrailerBytes, std::uint8_t{0});
    return total;
}

} // namespace glintwell
