#pragma once

#include "PictureDecoder.h"

namespace glintwell::platform {

// JPEGs through libjpeg-turbo (progressive, extended and arithmetic-coded among them):
// 8-bit greyscale or colour, rows as RGB (greyscale as grey), with the library's default
// accurate integer transform and smooth chroma upsampling. The library's warnings about
// the picture data are refusals, at the first one: data that ends early (the library would
// fill the rest grey) as cut short, corrupt data as damaged. A JPEG of more than kMaxScans
// scans is refused at the scan after the last one allowed, and the library holds no more
// memory than the picture's scan data allows (WorkingBytesAllowed).
class LibjpegDecoder final : public PictureDecoder {
public:
    Result Decode(std::span<const std::uint8_t> bytes, DecodedRowSink& sink,
                  const StopRequest* stop) override;
    // A progressive JPEG's coefficients, or those of one whose components come in separate
    // scans, are held whole.
    std::uint64_t HeldBytes(const PictureFacts& facts) const override;
};

} // namespace glintwell::platform
