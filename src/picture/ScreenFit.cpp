// The fit of the decoded picture into the screen raster: the part of the picture fitted,
// its fitted size, the margins, and the box filter that folds picture rows into raster
// rows as they come.

#include "ScreenFit.h"

#include <algorithm>
#include <cstring>

#include "PictureKernels.h"

namespace glintwell {

namespace {

// Whether stored column 0 (row 0) is the last upright position along the stored rows
// (the last upright line).
bool ColumnsBackwards(Orientation o) {
    return o == Orientation::kMirrored || o == Orientation::kTurned180 ||
           o == Orientation::kTransverse || o == Orientation::kTurned90Anticlockwise;
}
bool RowsBackwards(Orientation o) {
    return o == Orientation::kTurned180 || o == Orientation::kFlipped ||
           o == Orientation::kTurned90Clockwise || o == Orientation::kTransverse;
}

// The first stored position of `size` upright positions from `start` along an axis of
// `total`, counted forwards or backwards.
std::uint32_t StoredStart(std::uint32_t start, std::uint32_t size, std::uint32_t total,
                          bool backwards) {
    return backwards ? total - start - size : start;
}

} // namespace

// The whole picture, or when filling the centre of the upright picture cropped to the
// screen's 5:3 shape: if W x 3 > H x 5 the crop is (H x 5) / 3 columns wide and H rows
// high, from column (W - its width) / 2; otherwise W columns wide and (W x 3) / 5 rows
// high, from row (H - its height) / 2. That part keeps its proportions and fits the
// screen, in 1/1024 units with truncating division; the fitted size never exceeds the
// screen. A picture stored with its axes exchanged is fitted by its upright size.
void ScreenFit::Compute(std::uint32_t stored_width, std::uint32_t stored_height, Orientation o,
                        FitMode mode) {
    width = stored_width;
    height = stored_height;
    orientation = o;
    const bool swap = SwapsAxes(o);
    const std::uint32_t upright_width = swap ? height : width;
    const std::uint32_t upright_height = swap ? width : height;
    std::uint32_t x = 0, y = 0, w = upright_width, h = upright_height;
    if (mode == FitMode::kFill) {
        if (std::uint64_t{upright_width} * 3 > std::uint64_t{upright_height} * 5) {
            w = static_cast<std::uint32_t>(std::uint64_t{upright_height} * 5 / 3);
            x = (upright_width - w) / 2;
        } else {
            h = static_cast<std::uint32_t>(std::uint64_t{upright_width} * 3 / 5);
            y = (upright_height - h) / 2;
        }
    }
    // The crop's stored columns run along the upright rows, or down the upright columns
    // when the axes are exchanged.
    crop_x = StoredStart(swap ? y : x, swap ? h : w, width, ColumnsBackwards(o));
    crop_width = swap ? h : w;
    crop_y = StoredStart(swap ? x : y, swap ? w : h, height, RowsBackwards(o));
    crop_height = swap ? w : h;
    Fit(w, h);
}

void ScreenFit::Fit(std::uint32_t upright_width, std::uint32_t upright_height) {
    const std::uint32_t wf = (upright_width * 1024) / kScreenWidth;
    const std::uint32_t hf = (upright_height * 1024) / kScreenHeight;
    if (wf < hf) {
        fit_width = (upright_width * 1024) / hf;
        fit_height = kScreenHeight;
    } else {
        fit_width = kScreenWidth;
        fit_height = (upright_height * 1024) / wf;
    }
    fit_width = std::min<std::uint32_t>(fit_width, kScreenWidth);
    fit_height = std::min<std::uint32_t>(fit_height, kScreenHeight);
}

// Margins, the start column, and the map between picture and raster columns. Along an
// axis on which the picture is at least its fitted size, runs of whole picture columns
// (rows) are averaged into one raster column (row); along an axis on which it is
// smaller, each fitted column (row) shows the nearest picture column (row) before it.
void ScreenFit::Begin(std::uint8_t* screen, std::uint16_t* sums, const MarginColour& colour) {
    raster = screen;
    column_sums = sums;
    margin_from_edge = colour.from_edge;
    margin = colour.from_edge ? MarginColour{} : colour;
    ring.Begin(width, height);
    std::memset(accum, 0, sizeof accum);
    out_row = 0;
    top_margin = bottom_margin = 0;
    if (fit_height < kScreenHeight) {
        top_margin = (kScreenHeight - fit_height) / 2;
        bottom_margin = top_margin + (fit_height & 1);
        PaintPixels(raster, std::size_t{top_margin} * kScreenWidth, margin);
        out_row = top_margin;
    }
    start_column = fit_width < kScreenWidth ? (kScreenWidth - fit_width) / 2 : 0;
    if (orientation != Orientation::kNormal) {
        TurnedFit::Layout layout;
        layout.stored_width = width;
        layout.crop_x = crop_x;
        layout.crop_width = crop_width;
        layout.crop_height = crop_height;
        layout.orientation = orientation;
        layout.margin = margin;
        layout.fit_width = fit_width;
        layout.fit_height = fit_height;
        layout.start_column = start_column;
        layout.top_margin = top_margin;
        turned_.Begin(layout, raster, accum, column_map, column_sums);
        return;
    }
    vertical_sum = 0;
    next_fit_row = 0;
    enlarge_x = crop_width < fit_width;
    enlarge_y = crop_height < fit_height;
    if (enlarge_x) {
        for (std::uint32_t c = 0; c < fit_width; ++c) {
            column_map[c] =
                crop_x + static_cast<std::uint32_t>(std::uint64_t{c} * crop_width / fit_width);
        }
    } else {
        // Column x of the fitted part goes to fitted column x * fit_width / crop_width:
        // fitted column c starts at the first x with x * fit_width >= c * crop_width. (A
        // fitted width of 0 puts every column into the one at the start column.)
        const std::uint32_t columns = std::max<std::uint32_t>(fit_width, 1);
        for (std::uint32_t c = 0; c < columns; ++c) {
            column_map[c] = crop_x + (fit_width == 0
                                          ? 0
                                          : static_cast<std::uint32_t>(
                                                (std::uint64_t{c} * crop_width + fit_width - 1) /
                                                fit_width));
        }
        column_map[columns] = crop_x + crop_width;
    }
}

// Writes the accumulators as the next raster row: each column's sums divided by its
// count. Only the picture's columns are ever summed into; the margins beside them are
// painted in the margin colour.
void ScreenFit::EmitRow() {
    if (out_row >= static_cast<std::uint32_t>(kScreenHeight)) {
        return;
    }
    std::uint8_t* out = raster + std::size_t{out_row} * kRasterRowBytes;
    PaintSideMargins(out);
    kernels::DivideRow(accum + start_column, static_cast<int>(PictureColumns()),
                       out + std::size_t{start_column} * 3);
    ++out_row;
}

// Paints the raster row's columns beside the picture's in the margin colour.
void ScreenFit::PaintSideMargins(std::uint8_t* out) const {
    const std::uint32_t right = start_column + PictureColumns();
    PaintPixels(out, start_column, margin);
    PaintPixels(out + std::size_t{right} * 3, kScreenWidth - right, margin);
}

// Clears the accumulators of the picture's columns (no other column is summed into).
void ScreenFit::ClearAccumulators() {
    std::memset(accum + start_column, 0, std::size_t{PictureColumns()} * sizeof accum[0]);
}

// Enlarging rows: how many fitted rows show picture row `y` (each shows the nearest picture
// row before it); moves on past them.
std::uint32_t ScreenFit::TakeRowsShowing(std::uint64_t y) {
    std::uint32_t rows = 0;
    while (next_fit_row < fit_height &&
           std::uint64_t{next_fit_row} * crop_height / fit_height == y) {
        ++next_fit_row;
        ++rows;
    }
    return rows;
}

// Enlarging both ways: writes picture row `y` (planar, as FoldRows takes it) as every
// fitted row that shows it, with the margins at the sides.
void ScreenFit::ShowPictureRow(const std::uint8_t* row, std::uint64_t y) {
    const std::uint32_t rows = TakeRowsShowing(y);
    if (rows == 0 || out_row >= static_cast<std::uint32_t>(kScreenHeight)) {
        return;
    }
    std::uint8_t* out = raster + std::size_t{out_row} * kRasterRowBytes;
    PaintSideMargins(out);
    const std::uint8_t* blue = row;
    const std::uint8_t* green = row + width;
    const std::uint8_t* red = row + 2 * std::size_t{width};
    std::uint8_t* pixel = out + std::size_t{start_column} * 3;
    for (std::uint32_t c = 0; c < fit_width; ++c, pixel += 3) {
        const std::uint32_t x = column_map[c];
        pixel[0] = blue[x];
        pixel[1] = green[x];
        pixel[2] = red[x];
    }
    ++out_row;
    RepeatRow(rows - 1);
}

// Writes the last raster row written `times` more times, as the next rows.
void ScreenFit::RepeatRow(std::uint32_t times) {
    for (; times > 0 && out_row > 0 && out_row < static_cast<std::uint32_t>(kScreenHeight);
         --times) {
        std::uint8_t* row = raster + std::size_t{out_row} * kRasterRowBytes;
        std::memcpy(row, row - kRasterRowBytes, kRasterRowBytes);
        ++out_row;
    }
}

// Folds `count` picture rows (planar rows of `width` blue, green and red bytes each,
// starting at picture row `first_row`) into the raster; only the rows of the fitted part
// are folded. Rows that end up in the same raster row are first summed column by column;
// the column sums then go into the accumulators, with a count of one per pixel.
void ScreenFit::FoldRows(const std::uint8_t* rows, std::uint32_t count, std::uint32_t first_row) {
    if (margin_from_edge && ring_from_rows) {
        ring.AddPlanarRows(rows, count, first_row);
    }
    const std::size_t stride = std::size_t{width} * 3;
    // Rows from first_row on, relative to the crop from here.
    if (first_row < crop_y) {
        const std::uint32_t skip = std::min(count, crop_y - first_row);
        rows += skip * stride;
        count -= skip;
        first_row += skip;
    }
    if (count == 0 || first_row - crop_y >= crop_height) {
        return;
    }
    first_row -= crop_y;
    count = std::min(count, crop_height - first_row);
    if (orientation != Orientation::kNormal) {
        turned_.FoldRows(rows, count, first_row);
        return;
    }
    const std::uint16_t* sum_b = column_sums;
    const std::uint16_t* sum_g = column_sums + width;
    const std::uint16_t* sum_r = column_sums + 2 * std::size_t{width};
    if (enlarge_x && enlarge_y) {
        // Each fitted pixel shows one picture pixel: the rows go straight to the raster.
        for (std::uint32_t i = 0; i < count; ++i) {
            ShowPictureRow(rows + i * stride, std::uint64_t{first_row} + i);
        }
        return;
    }
    for (std::uint32_t i = 0; i < count;) {
        // The rows up to the next raster row (all of them when none is due).
        std::uint32_t run = count - i;
        if (enlarge_y) {
            run = 1;
        } else if (fit_height != 0) {
            run = std::min(run, (crop_height - vertical_sum + fit_height - 1) / fit_height);
        }
        kernels::SumRows(rows + i * stride, stride, run, static_cast<std::uint32_t>(stride),
                         column_sums);
        if (enlarge_x) {
            for (std::uint32_t c = 0; c < fit_width; ++c) {
                const std::uint32_t x = column_map[c];
                std::uint32_t* a = accum[start_column + c];
                a[0] += sum_b[x];
                a[1] += sum_g[x];
                a[2] += sum_r[x];
                a[3] += run;
            }
        } else {
            const std::uint32_t columns = std::max<std::uint32_t>(fit_width, 1);
            for (std::uint32_t c = 0; c < columns; ++c) {
                std::uint32_t b = 0, g = 0, r = 0;
                const std::uint32_t x0 = column_map[c];
                const std::uint32_t x1 = column_map[c + 1];
                for (std::uint32_t x = x0; x < x1; ++x) {
                    b += sum_b[x];
                    g += sum_g[x];
                    r += sum_r[x];
                }
                std::uint32_t* a = accum[start_column + c];
                a[0] += b;
                a[1] += g;
                a[2] += r;
                a[3] += run * (x1 - x0);
            }
        }
        if (enlarge_y) {
            // Every fitted row that shows this picture row is the same: divided once,
            // then copied.
            if (const std::uint32_t rows = TakeRowsShowing(std::uint64_t{first_row} + i);
                rows > 0) {
                EmitRow();
                RepeatRow(rows - 1);
            }
            ClearAccumulators();
        } else {
            vertical_sum += run * fit_height;
            if (vertical_sum >= crop_height) {
                EmitRow();
                ClearAccumulators();
                vertical_sum -= crop_height;
            }
        }
        i += run;
    }
}

// Everything below the last written row is margin (the turned fit painted the whole raster
// when it began); with the margin from the edge, every margin is then repainted in the
// ring's mean, which only now is known. No fitted pixel depends on the margin colour, so
// the fitted picture stays as it is.
void ScreenFit::Finish() {
    if (orientation == Orientation::kNormal &&
        out_row < static_cast<std::uint32_t>(kScreenHeight)) {
        PaintPixels(raster + std::size_t{out_row} * kRasterRowBytes,
                    std::size_t{kScreenHeight - out_row} * kScreenWidth, margin);
        out_row = kScreenHeight;
    }
    if (margin_from_edge) {
        margin = ring.Mean();
        PaintOutside(raster, Covered(), margin);
    }
}

CoveredArea ScreenFit::Covered() const {
    if (fit_height == 0 || crop_width == 0 || crop_height == 0) {
        return {};
    }
    return {start_column, top_margin, PictureColumns(), fit_height};
}

} // namespace glintwell
