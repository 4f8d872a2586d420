#pragma once

// Painting the screen raster's margins in a colour.

#include <cstddef>
#include <cstdint>

#include "FitChoice.h"

namespace glintwell {

// `pixels` pixels of `colour` (blue, green, red) from `out` on.
void PaintPixels(std::uint8_t* out, std::size_t pixels, const MarginColour& colour);

// The part of the raster a fitted picture covers: `width` columns from `column` and
// `height` rows from `row`.
struct CoveredArea {
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
// Paints every raster pixel outside `area` in `colour`.
void PaintOutside(std::uint8_t* raster, const CoveredArea& area, const MarginColour& colour);

} // namespace glintwell
