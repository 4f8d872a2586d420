#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace glintwell {

// What kind of picture a file holds, read from its structure alone (nothing is decoded):
// the format, for a JPEG its first frame header, and whether the file runs whole to its
// end marker. It decides which decoder a picture goes to, and refuses a cut file before
// any decoder sees it, the same way on every platform.
enum class PictureFormat : std::uint8_t { kUnknown, kJpeg, kPng };

struct PictureFacts {
    PictureFormat format = PictureFormat::kUnknown;
    // JPEG: the first frame header's marker code (0xC0 to 0xCF; 0 when none was met),
    // its sample precision and component count. PNG: bit depth and colour type.
    std::uint8_t frame_marker = 0;
    std::uint8_t precision = 0;
    std::uint8_t components = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Every segment (chunk) lies inside the file and the end-of-image marker (IEND
    // chunk) follows the last one.
    bool complete = false;

    // JPEG: each of the frame's first four components' horizontal and vertical sampling
    // factors (high and low nibble), the number of scans, the components in the first one,
    // and whether a scan has no entropy-coded byte where its coding needs at least one
    // (every Huffman-coded scan does; an arithmetic-coded one does unless it holds
    // progressive DC values that are all zero, and then some other scan has data).
    std::uint8_t sampling[4] = {};
    std::uint32_t scans = 0;
    std::uint8_t first_scan_components = 0;
    bool scan_without_data = false;
    // PNG: the rows are stored interlaced.
    bool interlaced = false;
    // The bytes a decoder reads the pixels from: a JPEG's entropy-coded scan data, a PNG's
    // IDAT data. Comments, metadata and other segments or chunks are not counted.
    std::uint64_t coded_bytes = 0;
};

// Reads the facts of `bytes`; every offset and length is checked against the file.
PictureFacts ReadPictureFacts(std::span<const std::uint8_t> bytes);

// A JPEG frame type that the platform's decoder reads rather than ours: extended
// sequential or progressive, Huffman or arithmetic coding.
bool IsPlatformJpegFrame(std::uint8_t frame_marker);

} // namespace glintwell
