#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "DecodedRowFit.h"
#include "PictureFacts.h"
#include "StopRequest.h"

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
        kTooManyScans,   // a JPEG of more than kMaxScans scans
        kStopRequested,  // `stop` was requested during the decode
    };
    virtual ~PictureDecoder() = default;
    // Decodes `bytes` into `sink`. `stop` (when given) is looked at for every few rows and
    // every scan, so a decode that is no longer wanted ends within a fraction of a second.
    virtual Result Decode(std::span<const std::uint8_t> bytes, DecodedRowSink& sink,
                          const StopRequest* stop) = 0;
    // The working memory the decoder holds at once for a picture of these facts, beyond
    // a few rows (0 when it decodes row by row): checked against the file's size before
    // it is asked to decode.
    virtual std::uint64_t HeldBytes(const PictureFacts& facts) const {
        static_cast<void>(facts);
        return 0;
    }
};

// The platform's decoders for each format (null where it has none).
struct PictureDecoders {
    PictureDecoder* jpeg = nullptr;
    PictureDecoder* png = nullptr;
};

} // namespace glintwell
