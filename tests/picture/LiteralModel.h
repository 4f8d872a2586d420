#pragma once

#include <cstdint>
#include <vector>

namespace glintwell::test {

// Converts a JPEG with a plain transcription of the decoding and fitting rules, written
// for clarity rather than speed: bytes are fetched one at a time only when a bit is
// needed, Huffman codes are matched one bit at a time, the transform is computed in
// 64-bit integers and wrapped to 32 bits where it shifts, the fit walks the box filter's
// running sums pixel by pixel. The headers come from the converter's own parse. The
// converter's faster paths must give exactly the same result and the same raster.
bool LiteralConvert(const std::vector<std::uint8_t>& jpeg, std::vector<std::uint8_t>& raster);

// The rules' inverse transform of one block: coefficients and quantisation table in
// zig-zag order, 64 samples out in natural order, level-shifted for component 0.
void LiteralTransform(const std::int16_t* coef, const std::int16_t* quant, int component,
                      std::int32_t* out);

// The rules' fit of a whole picture (rows of blue, green, red pixels, top to bottom) into
// the 800 x 480 raster.
void LiteralFit(const std::vector<std::uint8_t>& picture, std::uint32_t width, std::uint32_t height,
                std::vector<std::uint8_t>& raster);

} // namespace glintwell::test
