#pragma once

#include <cstdint>
#include <vector>

#include "ExifOrientation.h"

namespace glintwell::test {

// Converts a JPEG with a plain transcription of the decoding and fitting rules, written
// for clarity rather than speed: bytes are fetched one at a time only when a bit is
// needed, Huffman codes are matched one bit at a time, the transform is computed in
// 64-bit integers and wrapped to 32 bits where it shifts, the fit walks the box filter's
// running sums pixel by pixel. The headers come from the converter's own parse. The
// converter's faster paths must give exactly the same result and the same raster. A
// picture whose Exif orientation is not 1 is fitted as it is meant to be seen: every
// stored pixel is added into every raster pixel that shows its upright position.
bool LiteralConvert(const std::vector<std::uint8_t>& jpeg, std::vector<std::uint8_t>& raster);

// The rules' inverse transform of one block: coefficients and quantisation table in
// zig-zag order, 64 samples out in natural order, level-shifted for component 0.
void LiteralTransform(const std::int16_t* coef, const std::int16_t* quant, int component,
                      std::int32_t* out);

// The rules' fit of a whole picture (rows of blue, green, red pixels, top to bottom) into
// the 800 x 480 raster.
void LiteralFit(const std::vector<std::uint8_t>& picture, std::uint32_t width, std::uint32_t height,
                std::vector<std::uint8_t>& raster);

// Where stored pixel (x, y) of a width x height picture stands in the upright picture.
struct UprightPosition {
    std::uint32_t x, y;
};
UprightPosition Upright(Orientation o, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                        std::uint32_t height);

// The picture (rows of blue, green, red pixels, top to bottom) turned upright; its size is
// width x height, or height x width when the orientation exchanges the axes.
std::vector<std::uint8_t> LiteralTurn(const std::vector<std::uint8_t>& picture, std::uint32_t width,
                                      std::uint32_t height, Orientation o);

} // namespace glintwell::test
