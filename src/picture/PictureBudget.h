#pragma once

#include <cstddef>
#include <cstdint>

#include "PictureFacts.h"

namespace glintwell {

// What a picture may cost to decode, measured against the file that holds it, so that a
// few bytes claiming a huge picture are refused before any decoder allocates for it.

// The working memory a decoder may hold for a picture: 64 MiB for any file (a 16-megapixel
// picture held whole at 4 bytes a pixel), else 512 bytes for each byte of the file (a
// progressive JPEG's coefficients take 3 to 6 bytes a pixel, and photographs compress to
// well under 1 byte a pixel), never more than 1 GiB (above the largest picture taken,
// 2^27 pixels, at 6 bytes a pixel).
inline constexpr std::uint64_t kFreeWorkingBytes = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kWorkingBytesPerFileByte = 512;
inline constexpr std::uint64_t kMaxWorkingBytes = std::uint64_t{1} << 30;
std::uint64_t WorkingBytesAllowed(std::size_t file_size);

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
