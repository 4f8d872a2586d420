#pragma once

#include "PictureDecoder.h"

namespace glintwell::platform {

// JPEGs through libjpeg-turbo (progressive, extended and arithmetic-coded among them):
// 8-bit greyscale or colour, rows as RGB (greyscale as grey), with the library's default
// accurate integer transform and smooth chroma upsampling. A file whose data ends early
// (the library would warn and fill the rest grey) is refused as cut short.
class LibjpegDecoder final : public PictureDecoder {
public:
    Result Decode(std::span<const std::uint8_t> bytes, DecodedRowSink& sink) override;
};

} // namespace glintwell::platform
