#pragma once

#include <cstdint>
#include <vector>

#include "ExifOrientation.h"
#include "FitChoice.h"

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

// The stored picture a JPEG decodes to (rows of blue, green, red pixels, top to bottom),
// with the same plain decoding as LiteralConvert; its size and orientation alongside.
bool LiteralDecode(const std::vector<std::uint8_t>& jpeg, std::vector<std::uint8_t>& picture,
                   std::uint32_t& width, std::uint32_t& height, Orientation& orientation);

// The rules for a chosen fit and margin colour, taken one after another on whole pictures:
// the upright picture `picture` (rows of blue, green, red pixels) of width x height, with
// `alpha` (one byte a pixel) when it has transparency. The margin colour is the chosen one,
// or from the edge the mean of the outermost ring (each pixel weighted by its alpha, halves
// up; black for a wholly transparent ring); each sample is laid on it as
// (sample x alpha + margin x (255 - alpha) + 127) / 255; when filling, the centre 5:3 crop
// is cut out; that is fitted by LiteralFit; and every raster pixel outside the fitted area
// is painted in the margin colour.
// With `area`, the fitted area's first column, first row, width and height go there (all 0
// when the picture covers nothing).
struct LiteralArea {
    std::uint32_t column = 0, row = 0, width = 0, height = 0;
};
std::vector<std::uint8_t> LiteralChoiceFit(const std::vector<std::uint8_t>& picture,
                                           const std::vector<std::uint8_t>* alpha,
                                           std::uint32_t width, std::uint32_t height,
                                           const FitChoice& choice, LiteralArea* area = nullptr);

// The levels (0 to 31 or 63) the writer shows for the raster in `pixelFormat`, blue, green
// and red per pixel, with `mode` inside `area` and the plain cut elsewhere: the ordered
// matrix built by its recursive rule, and the error diffusion done the textbook way, with
// an error plane as large as the screen into which each pixel's shares are pushed.
std::vector<std::uint8_t> LiteralLevels(const std::vector<std::uint8_t>& raster,
                                        std::uint32_t pixelFormat, DitherMode mode,
                                        const LiteralArea& area);
// The splash image's pixel data for those levels (2 or 3 bytes a pixel, packed plainly).
std::vector<std::uint8_t> LiteralPack(const std::vector<std::uint8_t>& levels,
                                      std::uint32_t pixelFormat);

} // namespace glintwell::test
