#pragma once

#include "PictureDecoder.h"

namespace glintwell::platform {

// PNGs through libpng, read row by row (an interlaced picture is held whole while its
// passes come in): palette and greyscale expanded to RGB, 16-bit samples by their high
// byte, transparency (alpha channel or tRNS) as an alpha channel, no gamma or colour
// profile applied. Data that ends early or breaks the format is refused.
class LibpngDecoder final : public PictureDecoder {
public:
    Result Decode(std::span<const std::uint8_t> bytes, DecodedRowSink& sink,
                  const StopRequest* stop) override;
    // An interlaced picture's rows, as 8-bit RGBA at most.
    std::uint64_t HeldBytes(const PictureFacts& facts) const override;
};

} // namespace glintwell::platform
