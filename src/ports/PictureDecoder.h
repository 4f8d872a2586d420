#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "DecodedRowFit.h"
#include "PictureFacts.h"

namespace glintwell {

// Where a platform decoder hands what it decodes: the picture's size and row layout
// once, then its rows top to bottom.
class DecodedRowSink {
public:
    virtual ~DecodedRowSink() = default;
    // False: the picture is not wanted (too large, no memory); the decoder stops.
    virtual bool Begin(std::uint32_t width, std::uint32_t height, RowLayout layout) = 0;
    virtual void Rows(const std::uint8_t* rows, std::size_t stride, std::uint32_t count) = 0;
};

// A decoder of the platform's, for the pictures our own decoder does not read (JPEGs that
// are not baseline, PNGs). It decodes exactly, with no gamma or colour-profile correction
// and no turning by the picture's orientation: 16-bit samples by their high byte,
// greyscale and palette pictures expanded, transparency as an alpha channel.
class PictureDecoder {
public:
    enum class Result : std::uint8_t {
        kDone,        // every row was handed over
        kStopped,     // the sink did not want the picture
        kCutShort,    // the data ends early (the decoder would fill the rest)
        kDamaged,     // the decoder found the file damaged
        kUnsupported, // a kind of picture this decoder cannot read
        kNoMemory,
    };
    virtual ~PictureDecoder() = default;
    virtual Result Decode(std::span<const std::uint8_t> bytes, DecodedRowSink& sink) = 0;
};

// The platform's decoders for each format (null where it has none).
struct PictureDecoders {
    PictureDecoder* jpeg = nullptr;
    PictureDecoder* png = nullptr;
};

} // namespace glintwell
