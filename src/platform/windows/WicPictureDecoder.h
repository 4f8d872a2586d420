#pragma once

#include "PictureDecoder.h"

namespace glintwell::platform {

// JPEGs and PNGs through the Windows Imaging Component, in strips of rows in the decoder's
// own pixel format, which is put into 8-bit rows here by the same rules as libpng's on
// Linux: 16-bit samples by their high byte, palettes and low bit depths expanded, alpha
// kept. No colour transform is asked of WIC and the picture is not turned by its
// orientation, so a PNG gives the same bytes as on Linux.
// A stop request is looked at between strips.
class WicPictureDecoder final : public PictureDecoder {
public:
    Result Decode(std::span<const std::uint8_t> bytes, DecodedRowSink& sink,
                  const StopRequest* stop) override;
    // WIC's decoders may decode the whole picture into memory at the first strip asked
    // for (Wine's always do), at up to 4 bytes a pixel; a progressive JPEG's coefficients
    // are held as well.
    std::uint64_t HeldBytes(const PictureFacts& facts) const override;
};

} // namespace glintwell::platform
