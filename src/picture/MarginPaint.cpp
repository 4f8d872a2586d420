// The margins painted in their colour.

#include "MarginPaint.h"

#include <algorithm>
#include <cstring>

#include "ScreenRaster.h"

namespace glintwell {

// Fills the raster around a fitted picture with one colour, leaving the covered rectangle
// untouched. PaintOutside splits the surroundings into full-width bands above and below and two
// side strips per covered row, each painted as a run by PaintPixels.
void PaintPixels(std::uint8_t* out, std::size_t pixels, const MarginColour& colour) {
    // With equal channels all bytes match, so memset can ignore pixel boundaries.
    if (colour.blue == colour.green && colour.green == colour.red) {
        std::memset(out, colour.blue, pixels * 3);
        return;
    }
    for (std::size_t i = 0; i < pixels; ++i, out += 3) {
        out[0] = colour.blue;
        out[1] = colour.green;
        out[2] = colour.red;
    }
}

void PaintOutside(std::uint8_t* raster, const CoveredArea& area, const MarginColour& colour) {
    // Bounds are half-open: row 10 with height 5 gives top 10, bottom 15, unless the screen ends
    // sooner.
    const std::uint32_t top = std::min<std::uint32_t>(area.row, kScreenHeight);
    const std::uint32_t bottom = std::min<std::uint32_t>(top + area.height, kScreenHeight);
    const std::uint32_t left = std::min<std::uint32_t>(area.column, kScreenWidth);
    const std::uint32_t right = std::min<std::uint32_t>(left + area.width, kScreenWidth);
    if (top == bottom || left == right) {
        PaintPixels(raster, std::size_t{kScreenWidth} * kScreenHeight, colour);
        return;
    }
    // Whole rows go as one run, which needs kRasterRowBytes to equal kScreenWidth x 3.
    PaintPixels(raster, std::size_t{top} * kScreenWidth, colour);
    for (std::uint32_t y = top; y < bottom; ++y) {
        std::uint8_t* row = raster + std::size_t{y} * kRasterRowBytes;
        PaintPixels(row, left, colour);
        // A picture reaching the right edge leaves zero pixels here.
        PaintPixels(row + std::size_t{right} * 3, kScreenWidth - right, colour);
    }
    PaintPixels(raster + std::size_t{bottom} * kRasterRowBytes,
                std::size_t{kScreenHeight - bottom} * kScreenWidth, colour);
}

} // namespace glintwell
