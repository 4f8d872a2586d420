#pragma once

#include "SyntheticJpeg.h"

namespace glintwell::bench {

// The photo-like pictures the benchmarks convert: 4:2:0 (or greyscale), quality 90, with
// enough texture to compress to about as many bytes per pixel as a camera's photo.
inline testing::SyntheticJpegOptions PhotoOptions(int width, int height, bool grey) {
    testing::SyntheticJpegOptions o;
    o.width = width;
    o.height = height;
    o.grey = grey;
    o.h_samp = 2;
    o.v_samp = 2;
    o.quality = 90;
    o.detail = 2;
    o.seed = 2024;
    return o;
}

} // namespace glintwell::bench
