#pragma once

#include <cstdint>

#include "EdgeRing.h"
#include "ExifOrientation.h"
#include "FitChoice.h"
#include "MarginPaint.h"
#include "ScreenRaster.h"
#include "TurnedFit.h"

namespace glintwell {

// Fits a picture, centred, keeping its proportions and with margins in a colour, into the
// screen raster, folding its rows in as they are decoded: along an axis on which the
// picture is at least its fitted size, runs of whole picture columns (rows) are averaged
// into one raster column (row), truncating; along an axis on which it is smaller, each
// fitted column (row) shows the nearest picture column (row) before it. Only one row of
// accumulators exists; the picture is never held whole.
//
// A picture stored turned or mirrored (an orientation other than kNormal) is fitted as
// it is meant to be seen: the raster is what the fit gives for the picture turned upright
// first, while FoldRows still takes the stored rows in stored order (see TurnedFit).
//
// Filling the screen (FitMode::kFill) fits only the centre of the upright picture, cropped
// to the screen's 5:3 shape: the rows outside the crop are passed over as they come and
// the columns outside it are never summed into the raster.
struct ScreenFit {
    std::uint32_t width = 0; // picture size as stored
    std::uint32_t height = 0;
    Orientation orientation = Orientation::kNormal;
    // The part of the stored picture that is fitted: all of it, or the crop when filling.
    std::uint32_t crop_x = 0;
    std::uint32_t crop_y = 0;
    std::uint32_t crop_width = 0;
    std::uint32_t crop_height = 0;
    std::uint32_t fit_width = 0; // upright picture's size after fitting, in raster pixels
    std::uint32_t fit_height = 0;
    std::uint32_t start_column = 0; // first raster column of the fitted picture
    std::uint32_t top_margin = 0;
    std::uint32_t bottom_margin = 0;
    std::uint32_t out_row = 0;      // next raster row to write
    std::uint32_t vertical_sum = 0; // the box filter's row accumulator
    bool enlarge_x = false;         // picture narrower than its fit: nearest neighbour
    bool enlarge_y = false;         // picture shorter than its fit: nearest neighbour
    std::uint32_t next_fit_row = 0; // when enlarging rows: next fitted row to emit
    // Reducing: column_map[c] is the first picture column averaged into fitted column c
    // (c = 0 .. max(fit_width, 1), the last entry being `width`). Enlarging: the picture
    // column that fitted column c shows.
    std::uint32_t column_map[kScreenWidth + 1] = {};
    // One accumulator per raster column: sums of blue, green, red and the pixel count.
    std::uint32_t accum[kScreenWidth][4] = {};
    std::uint8_t* raster = nullptr;       // kRasterBytes
    std::uint16_t* column_sums = nullptr; // 3 x width, a work area
    MarginColour margin;                  // the colour the margins are painted in
    bool margin_from_edge = false;        // margins repainted in the ring's mean at Finish
    // The picture's outermost ring, gathered from the rows FoldRows takes when the margins
    // are in the edge colour and `ring_from_rows` is set (a caller whose rows have lost
    // their transparency by then gathers it itself).
    EdgeRing ring;
    bool ring_from_rows = true;

    // The part of a picture stored as width x height and shown in orientation `o` that is
    // fitted (the whole picture, or its centre when filling), and its fitted size, in
    // 1/1024 units with truncating division; it never exceeds the screen.
    void Compute(std::uint32_t stored_width, std::uint32_t stored_height,
                 Orientation o = Orientation::kNormal, FitMode mode = FitMode::kFit);
    // Starts filling `screen` (after Compute): the top margin, the column map. The margins
    // are painted in `colour`; from the edge, black until Finish repaints them.
    void Begin(std::uint8_t* screen, std::uint16_t* sums, const MarginColour& colour = {});
    void FoldRows(const std::uint8_t* rows, std::uint32_t count, std::uint32_t first_row);
    // Paints everything below the last written row in the margin colour; with the margin
    // from the edge, then every margin in the ring's mean.
    void Finish();
    // Where the fitted picture stands in the raster.
    CoveredArea Covered() const;

private:
    // The fitted size of an upright picture of the given size.
    void Fit(std::uint32_t upright_width, std::uint32_t upright_height);
    // Raster columns the picture is summed into, from start_column on (a fitted width
    // of 0 still has one).
    std::uint32_t PictureColumns() const { return fit_width > 0 ? fit_width : 1; }
    void PaintSideMargins(std::uint8_t* out) const;
    void ClearAccumulators();
    void EmitRow();
    void RepeatRow(std::uint32_t times);
    std::uint32_t TakeRowsShowing(std::uint64_t y);
    void ShowPictureRow(const std::uint8_t* row, std::uint64_t y);

    TurnedFit turned_; // the fit of a picture stored turned or mirrored
};

} // namespace glintwell
