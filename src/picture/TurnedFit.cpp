// The fit of a picture stored turned or mirrored: stored rows folded, in stored order, into
// the raster rows or columns of the picture turned upright.

#include "TurnedFit.h"

#include <algorithm>
#include <cstring>

#include "MarginPaint.h"
#include "PictureKernels.h"

namespace glintwell {
namespace {

std::uint32_t DivideUp(std::uint64_t a, std::uint64_t b) {
    return static_cast<std::uint32_t>((a + b - 1) / b);
}

} // namespace

void TurnedFit::Begin(const Layout& layout, std::uint8_t* raster, std::uint32_t (*accum)[4],
                      std::uint32_t* map, std::uint16_t* sums) {
    layout_ = layout;
    raster_ = raster;
    accum_ = accum;
    map_ = map;
    sums_ = sums;
    PaintPixels(raster_, std::size_t{kScreenWidth} * kScreenHeight, layout.margin);

    const Orientation o = layout.orientation;
    swap_ = SwapsAxes(o);
    lines_backwards_ = o == Orientation::kTurned180 || o == Orientation::kFlipped ||
                       o == Orientation::kTurned90Clockwise || o == Orientation::kTransverse;
    across_backwards_ = o == Orientation::kMirrored || o == Orientation::kTurned180 ||
                        o == Orientation::kTransverse || o == Orientation::kTurned90Anticlockwise;

    // Lines follow the stored rows, positions across them the stored columns (of the
    // fitted part).
    const std::uint32_t lines = layout.crop_height;
    const std::uint32_t across = layout.crop_width;
    const std::uint32_t fit_lines = swap_ ? layout.fit_width : layout.fit_height;
    const std::uint32_t fit_across = swap_ ? layout.fit_height : layout.fit_width;
    shows_nothing_ = layout.fit_height == 0 || lines == 0 || across == 0;
    enlarge_lines_ = lines < fit_lines;
    enlarge_across_ = across < fit_across;
    // A fitted width of 0 still has one column, which every picture column goes into.
    fitted_lines_ = std::max<std::uint32_t>(fit_lines, 1);
    fitted_across_ = std::max<std::uint32_t>(fit_across, 1);
    std::memset(accum_, 0, sizeof(std::uint32_t[4]) * kScreenWidth);
    if (shows_nothing_) {
        return;
    }
    if (enlarge_across_) {
        // The stored column (of the fitted part) that fitted position k shows.
        for (std::uint32_t k = 0; k < fit_across; ++k) {
            const auto u = static_cast<std::uint32_t>(std::uint64_t{k} * across / fit_across);
            map_[k] = across_backwards_ ? across - 1 - u : u;
        }
    } else {
        // The first upright position across that fitted position k averages, the last entry
        // being `across`.
        for (std::uint32_t k = 0; k < fitted_across_; ++k) {
            map_[k] = fit_across == 0 ? 0 : DivideUp(std::uint64_t{k} * across, fit_across);
        }
        map_[fitted_across_] = across;
    }
}

std::uint32_t TurnedFit::LineGroup(std::uint32_t stored_row) const {
    const std::uint32_t lines = layout_.crop_height;
    const std::uint32_t fit_lines = swap_ ? layout_.fit_width : layout_.fit_height;
    const std::uint32_t u = lines_backwards_ ? lines - 1 - stored_row : stored_row;
    return static_cast<std::uint32_t>(std::uint64_t{u} * fit_lines / lines);
}

void TurnedFit::FittedLinesShowing(std::uint32_t stored_row, std::uint32_t& first,
                                   std::uint32_t& end) const {
    const std::uint32_t lines = layout_.crop_height;
    const std::uint32_t fit_lines = swap_ ? layout_.fit_width : layout_.fit_height;
    const std::uint32_t u = lines_backwards_ ? lines - 1 - stored_row : stored_row;
    first = DivideUp(std::uint64_t{u} * fit_lines, lines);
    end = DivideUp((std::uint64_t{u} + 1) * fit_lines, lines);
}

template <typename Sample> void TurnedFit::AddLine(const Sample* row, std::uint32_t weight) {
    const std::uint32_t across = layout_.crop_width;
    const std::size_t plane = layout_.stored_width;
    const Sample* blue = row + layout_.crop_x;
    const Sample* green = blue + plane;
    const Sample* red = green + plane;
    if (enlarge_across_) {
        for (std::uint32_t k = 0; k < fitted_across_; ++k) {
            const std::uint32_t x = map_[k];
            std::uint32_t* a = accum_[k];
            a[0] += blue[x];
            a[1] += green[x];
            a[2] += red[x];
            a[3] += weight;
        }
        return;
    }
    for (std::uint32_t k = 0; k < fitted_across_; ++k) {
        std::uint32_t x0 = map_[k];
        std::uint32_t x1 = map_[k + 1];
        if (across_backwards_) {
            const std::uint32_t first = across - x1;
            x1 = across - x0;
            x0 = first;
        }
        std::uint32_t b = 0, g = 0, r = 0;
        for (std::uint32_t x = x0; x < x1; ++x) {
            b += blue[x];
            g += green[x];
            r += red[x];
        }
        std::uint32_t* a = accum_[k];
        a[0] += b;
        a[1] += g;
        a[2] += r;
        a[3] += weight * (x1 - x0);
    }
}

void TurnedFit::EmitLine(std::uint32_t line, std::uint32_t times) {
    kernels::DivideRow(accum_, static_cast<int>(fitted_across_), line_bytes_);
    std::memset(accum_, 0, sizeof(std::uint32_t[4]) * fitted_across_);
    const std::size_t bytes = std::size_t{fitted_across_} * 3;
    for (std::uint32_t t = 0; t < times && line + t < fitted_lines_; ++t) {
        if (!swap_) {
            std::uint8_t* out = raster_ +
                                std::size_t{layout_.top_margin + line + t} * kRasterRowBytes +
                                std::size_t{layout_.start_column} * 3;
            std::memcpy(out, line_bytes_, bytes);
            continue;
        }
        std::uint8_t* out = raster_ + std::size_t{layout_.top_margin} * kRasterRowBytes +
                            std::size_t{layout_.start_column + line + t} * 3;
        for (std::uint32_t i = 0; i < fitted_across_; ++i, out += kRasterRowBytes) {
            std::memcpy(out, line_bytes_ + std::size_t{i} * 3, 3);
        }
    }
}

void TurnedFit::FoldRows(const std::uint8_t* rows, std::uint32_t count, std::uint32_t first_row) {
    if (shows_nothing_) {
        return;
    }
    const std::size_t stride = std::size_t{layout_.stored_width} * 3;
    const std::uint32_t lines = layout_.crop_height;
    count = std::min(count, lines - std::min(first_row, lines));
    if (enlarge_lines_) {
        // Each stored row is every fitted line that shows it.
        for (std::uint32_t i = 0; i < count; ++i) {
            AddLine(rows + i * stride, 1);
            std::uint32_t first = 0, end = 0;
            FittedLinesShowing(first_row + i, first, end);
            if (end > first) {
                EmitLine(first, end - first);
            } else {
                std::memset(accum_, 0, sizeof(std::uint32_t[4]) * fitted_across_);
            }
        }
        return;
    }
    // The stored rows of one fitted line come one after another: they are summed column by
    // column first (at most kMaxRun at a time, so that the 16-bit sums cannot overflow), and
    // the line is written once its last stored row is in.
    constexpr std::uint32_t kMaxRun = 128;
    for (std::uint32_t i = 0; i < count;) {
        const std::uint32_t y = first_row + i;
        const std::uint32_t group = LineGroup(y);
        std::uint32_t run = 1;
        while (run < kMaxRun && i + run < count && LineGroup(y + run) == group) {
            ++run;
        }
        if (run == 1) {
            AddLine(rows + i * stride, 1);
        } else {
            kernels::SumRows(rows + i * stride, stride, run, static_cast<std::uint32_t>(stride),
                             sums_);
            AddLine(sums_, run);
        }
        i += run;
        if (y + run == lines || LineGroup(y + run) != group) {
            EmitLine(group, 1);
        }
    }
}

} // namespace glintwell
