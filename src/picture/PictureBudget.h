#pragma once

#include <cstddef>
#include <cstdint>

#include "PictureFacts.h"

namespace glintwell {

// What a picture may cost to decode, measured against the data its decoder reads (a JPEG's
// entropy-coded scans, a PNG's IDAT chunks; comments and metadata count for nothing), so
// that a few bytes claiming a huge picture are refused before any decoder allocates for it.

// The working memory a decoder may hold for a picture whose pixels are coded in
// `coded_bytes`: 64 MiB for any picture (a 16-megapixel picture held whole at 4 bytes a
// pixel), else 512 bytes for each coded byte (a progressive JPEG's coefficients take 3 to 6
// bytes a pixel, and photographs compress to well under 1 byte a pixel), never more than
// 1 GiB (above the largest picture taken, 2^27 pixels, at 6 bytes a pixel).
inline constexpr std::uint64_t kFreeWorkingBytes = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kWorkingBytesPerFileByte = 512;
inline constexpr std::uint64_t kMaxWorkingBytes = std::uint64_t{1} << 30;
std::uint64_t WorkingBytesAllowed(std::uint64_t coded_bytes);

// The most a deflate stream expands: a length-and-distance pair coded in 2 bits gives 258
// bytes, 1,032 bytes for each byte of the stream.
inline constexpr std::uint64_t kDeflateMostExpansion = 1032;
// The bytes a PNG's IDAT data inflates to: the rows of every pass, each with its filter
// byte (the most representable when that overflows).
std::uint64_t PngInflatedBytes(const PictureFacts& facts);

// The working memory allowed for the picture `facts` describes. A JPEG: as above for its
// scan data. A PNG whose inflated rows fit in what its IDAT data can inflate to holds every
// pixel it claims, so it may take up to the 1 GiB cap (a flat picture compresses to a
// thousandth); any other as above for its IDAT data.
std::uint64_t WorkingBytesAllowed(const PictureFacts& facts);

// The most scans a JPEG may have. Encoders' progressive scripts use 6 (greyscale) to about
// 20; each scan is a pass over the picture's coefficients, so a file of thousands of tiny
// scans would otherwise take minutes.
inline constexpr std::uint32_t kMaxScans = 100;

// The memory for a JPEG's quantised coefficients, all of them at once (what a decoder holds
// for a progressive JPEG or one whose components come in separate scans): 128 bytes for
// every 8 x 8 block of every component, the blocks padded to whole MCUs.
std::uint64_t JpegCoefficientBytes(const PictureFacts& facts);
// A JPEG whose decoding holds all its coefficients at once.
bool JpegHeldWhole(const PictureFacts& facts);
// The memory for a picture's decoded pixels, all of them at once.
std::uint64_t DecodedPictureBytes(const PictureFacts& facts, std::uint32_t bytes_per_pixel);

} // namespace glintwell
