#pragma once

// Cutting the screen raster's channels to the writer's levels: 5 or 6 bits per channel,
// cut to the top bits or dithered. Never reads or writes outside the rows it is given.

#include <cstdint>

#include "FitChoice.h"
#include "MarginPaint.h"
#include "ScreenRaster.h"

namespace glintwell {

// Cuts the raster, one row at a time from the top, to levels 0 to `top` per channel (31
// for 5 bits, 63 for 6). Outside the picture's area (the margins) and without a dither,
// each channel is cut to its top bits: level = value >> (8 - bits). Inside it, a dither
// aims at what the screen shows, where level v lights the pixel at v x 255 / top of full
// intensity, so that the levels of a flat area average to the area's own intensity:
//
// kOrdered: level = min(top, (value x top + t) / 255), truncating, where t = ((2b + 1) x
// 255) / 128 and b (0 to 63) is the 8 x 8 Bayer matrix's entry at (row mod 8, column mod
// 8) of the screen; the same for every channel and every picture, and each pixel on its
// own.
//
// kDiffuse: Floyd-Steinberg error diffusion, serpentine (even screen rows from left to
// right, odd rows from right to left), each channel on its own, over the picture's area
// only. Working in units of 1/top of a raster step: wanted = value x top + the error
// carried to the pixel, clamped to 0 .. 255 x top; level = (wanted + 127) / 255; error =
// wanted - level x 255 (at most 127 either way). The error goes 7/16 to the next pixel
// along the row, 3/16, 5/16 and 1/16 to the pixels below behind, below and below ahead,
// each share truncated towards zero except the last (1/16), which takes what is left, so
// no error is lost; shares that would leave the picture's area are dropped. One row of
// errors per channel is kept, nothing more.
//
// A picture of only full-intensity samples (0 or 255) comes out as the plain cut does.
class ScreenDither {
public:
    // `top` holds the top level of blue, green and red (31 or 63 each); `picture` is the
    // area that is dithered.
    ScreenDither(DitherMode mode, const std::uint32_t (&top)[3], const CoveredArea& picture);

    // The levels of raster row `y` (800 pixels of blue, green and red, kRasterRowBytes):
    // writes 800 x 3 levels, in the same order, to `levels`. The rows must come in order
    // from row 0, each once.
    void CutRow(const std::uint8_t* row, std::uint32_t y, std::uint8_t* levels);

private:
    void CutPlain(const std::uint8_t* row, std::uint32_t from, std::uint32_t to,
                  std::uint8_t* levels) const;
    void CutOrdered(const std::uint8_t* row, std::uint32_t y, std::uint8_t* levels) const;
    void CutDiffused(const std::uint8_t* row, std::uint32_t y, std::uint8_t* levels);

    DitherMode mode_;
    std::uint32_t top_[3];
    std::uint32_t shift_[3]; // the plain cut's shift per channel
    std::uint32_t left_ = 0, right_ = 0, top_row_ = 0, bottom_row_ = 0; // picture area
    // The error carried to the next row, per screen column and channel, with a column more
    // at either end: the shares that the first pixel of a row hands behind it land there and
    // are never read, which drops them.
    std::int32_t error_[kScreenWidth + 2][3] = {};
};

// The 8 x 8 Bayer matrix's entry (0 to 63) at row `y` mod 8 and column `x` mod 8.
std::uint32_t BayerIndex(std::uint32_t x, std::uint32_t y);

} // namespace glintwell
