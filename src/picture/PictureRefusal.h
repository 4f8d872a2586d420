#pragma once

#include <cstdint>

namespace glintwell {

// Why the picture converter refused a picture.
enum class PictureRefusal : std::uint8_t {
    kNone,
    kNoBuffers,       // no input or no raster of the right size was given
    kNotJpeg,         // the file does not begin with a JPEG start-of-image marker
    kProgressive,     // progressive frame
    kNotBaseline,     // another frame type: extended, lossless, arithmetic coding
    kComponentCount,  // neither one component nor three
    kSamplingLayout,  // sampling factors the decoder cannot lay out
    kSeparateScans,   // a scan that does not hold all of the frame's components
    kBadQuantTable,   // 16-bit values, or a table number beyond 0 to 2
    kBadHuffmanTable, // a table with no codes, too many, or a class or number beyond 1
    kMissingTable,    // the scan names a Huffman table the file does not define
    kNoFrame,         // a scan with no frame header before it
    kNoScan,          // the end-of-image marker before any scan
    kZeroSize,        // a width or height of 0
    kHeadersEndEarly, // the file ends inside its headers
    kDataEndsEarly,   // the entropy-coded data ends before the last MCU
    kOutOfMemory,     // no memory for the working rows
    kStopped,         // the caller asked the conversion to stop
};

// What to tell the user about a refusal, one line without a line end ("" for kNone).
const char* PictureRefusalText(PictureRefusal reason);

// The outcome of one conversion: converted, or refused for a reason.
struct ConversionResult {
    PictureRefusal refusal = PictureRefusal::kNone;

    bool ok() const { return refusal == PictureRefusal::kNone; }
    explicit operator bool() const { return ok(); }
};

} // namespace glintwell
