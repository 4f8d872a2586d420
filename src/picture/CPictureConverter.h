#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ScreenRaster.h"

namespace glintwell {

// Decodes a baseline JPEG and fits it, centred and with black margins, into the
// 800 x 480 screen raster. One object serves one conversion.
//
// (Public entry points; the decoder's state and inner operations are added with its
// implementation.)
class CPictureConverter {
public:
    // The JPEG file's bytes and their length; nothing outside them is ever read.
    const std::uint8_t* input = nullptr;
    std::size_t input_size = 0;
    // The screen raster to fill: kRasterBytes bytes.
    std::uint8_t* raster = nullptr;

    // Converts `input` into `raster`. False when the picture cannot be converted; the
    // raster may then be partly written.
    bool Convert();

    // The same, taking the two buffers as spans (false when `out` is shorter than a raster).
    bool Convert(std::span<const std::uint8_t> jpeg, std::span<std::uint8_t> out);
};

} // namespace glintwell
