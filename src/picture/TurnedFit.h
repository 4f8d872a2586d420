#pragma once

// The fit of a picture whose Exif orientation says it is stored turned or mirrored: the
// raster is what the plain fit gives for the picture turned upright first, while the
// stored rows still come in stored order and the picture is never held whole.

#include <cstdint>

#include "ExifOrientation.h"
#include "FitChoice.h"
#include "ScreenRaster.h"

namespace glintwell {

// Each stored row is one line of the upright picture: one of its rows when the
// orientation keeps the axes, one of its columns when it exchanges them (the stored
// columns then run down the upright picture). A stored row is summed into one line of
// accumulators across the fitted picture; once every stored row of a fitted line has come
// (along an axis where the upright picture is at least its fitted size, a run of whole
// lines is averaged; where it is smaller, each fitted line shows the nearest line before
// it), the line is divided and written into the raster as a row or a column. The line
// order may run backwards through the upright picture; the runs are the same either way.
class TurnedFit {
public:
    // The stored picture's width, the part of it that is fitted (`crop_width` columns from
    // `crop_x`, `crop_height` rows), its orientation (not kNormal), the upright part's
    // fitted size, where it stands in the raster, and the margin colour. `accum`
    // (kScreenWidth entries) and `map` (kScreenWidth + 1 entries) are work areas of the
    // caller's.
    struct Layout {
        std::uint32_t stored_width = 0;
        std::uint32_t crop_x = 0;
        std::uint32_t crop_width = 0;
        std::uint32_t crop_height = 0;
        Orientation orientation = Orientation::kTurned180;
        std::uint32_t fit_width = 0;
        std::uint32_t fit_height = 0;
        std::uint32_t start_column = 0;
        std::uint32_t top_margin = 0;
        MarginColour margin;
    };

    // Paints the whole raster in the margin colour and prepares the maps. `sums`
    // (3 x stored_width) is a work area of the caller's too.
    void Begin(const Layout& layout, std::uint8_t* raster, std::uint32_t (*accum)[4],
               std::uint32_t* map, std::uint16_t* sums);
    // Folds `count` stored rows of the fitted part (planar: `stored_width` blue, green and
    // red bytes each), the first being its row `first_row` (counted from the crop's top).
    void FoldRows(const std::uint8_t* rows, std::uint32_t count, std::uint32_t first_row);

private:
    // The fitted line a stored row adds to (reducing lines), or the first of the fitted
    // lines that show it and the one after the last (enlarging lines).
    std::uint32_t LineGroup(std::uint32_t stored_row) const;
    void FittedLinesShowing(std::uint32_t stored_row, std::uint32_t& first,
                            std::uint32_t& end) const;
    // Adds a stored row, or the column sums of `weight` stored rows, to the accumulators.
    template <typename Sample> void AddLine(const Sample* row, std::uint32_t weight);
    // Divides the accumulators and writes them as fitted line `line`, `times` times
    // (lines line, line + 1, ...); clears the accumulators.
    void EmitLine(std::uint32_t line, std::uint32_t times);

    Layout layout_;
    std::uint8_t* raster_ = nullptr;
    std::uint32_t (*accum_)[4] = nullptr;
    std::uint32_t* map_ = nullptr;
    std::uint16_t* sums_ = nullptr;
    bool swap_ = false;             // stored rows are upright columns
    bool lines_backwards_ = false;  // stored row 0 is the last upright line
    bool across_backwards_ = false; // stored column 0 is the last upright position across
    bool enlarge_lines_ = false;
    bool enlarge_across_ = false;
    bool shows_nothing_ = false;      // a fitted height of 0: the raster is all margin
    std::uint32_t fitted_lines_ = 0;  // fitted lines, at least 1 when the picture shows
    std::uint32_t fitted_across_ = 0; // accumulators in use
    std::uint8_t line_bytes_[kScreenWidth * 3] = {};
};

} // namespace glintwell
