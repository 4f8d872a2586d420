// The conversion as a whole: header parse, fit, the MCU loop with its restarts and its
// recovery from markers met inside the data, and the streaming fit of each finished MCU
// row into the screen raster.

#include "CPictureConverter.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace glintwell {

bool CPictureConverter::Convert(std::span<const std::uint8_t> jpeg, std::span<std::uint8_t> out) {
    if (out.size() < kRasterBytes) {
        return false;
    }
    input = jpeg.data();
    input_size = jpeg.size();
    raster = out.data();
    return Convert();
}

bool CPictureConverter::Convert() {
    if (input == nullptr || raster == nullptr) {
        return false;
    }
    width = height = fit_width = fit_height = mcu_count = 0;
    marker_hit = 0;
    ResetDecoder();
    if (!ParseHeaders()) {
        return false;
    }
    if (h_factor[0] == 0 || v_factor[0] == 0) {
        return false;
    }
    ComputeFit();
    work_stride = width * 3;

    // One MCU row of pixels and the column map, sized for this picture.
    const std::size_t row_bytes = std::size_t{work_stride} * v_factor[0] * 8;
    const std::size_t map_entries = std::max(width, fit_width);
    const std::size_t row_bytes_aligned = (row_bytes + 63) & ~std::size_t{63};
    work_buffer_.reset(new (std::nothrow)
                           std::uint8_t[row_bytes_aligned + map_entries * sizeof(std::uint32_t)]);
    if (!work_buffer_) {
        return false;
    }
    work_rows = work_buffer_.get();
    column_map = reinterpret_cast<std::uint32_t*>(work_rows + row_bytes_aligned);

    const int result = DecodePicture();

    work_buffer_.reset();
    work_rows = nullptr;
    column_map = nullptr;
    return result == kDecodeOk;
}

// The picture keeps its proportions and fits the screen, in 1/1024 units with truncating
// division; the fitted size never exceeds the screen.
void CPictureConverter::ComputeFit() {
    const std::uint32_t wf = (width * 1024) / kScreenWidth;
    const std::uint32_t hf = (height * 1024) / kScreenHeight;
    if (wf < hf) {
        fit_width = (width * 1024) / hf;
        fit_height = kScreenHeight;
    } else {
        fit_width = kScreenWidth;
        fit_height = (height * 1024) / wf;
    }
    fit_width = std::min<std::uint32_t>(fit_width, kScreenWidth);
    fit_height = std::min<std::uint32_t>(fit_height, kScreenHeight);
}

int CPictureConverter::DecodePicture() {
    for (int c = 0; c < 3; ++c) {
        mcu_blocks[c] = static_cast<std::uint16_t>(h_factor[c] * v_factor[c]);
        h_ratio[c] = static_cast<std::uint16_t>(h_factor[0] / h_factor[c]);
        v_ratio[c] = static_cast<std::uint16_t>(v_factor[0] / v_factor[c]);
    }
    BuildClampTable();
    BeginFit();
    ResetBitReader(read_pos);

    int result = DecodeMcu();
    if (result != kDecodeOk) {
        return result;
    }
    const std::uint32_t mcu_width = h_factor[0] * 8u;
    const std::uint32_t mcu_height = v_factor[0] * 8u;
    for (;;) {
        ++mcu_count;
        restart_pending = restart_interval != 0 && mcu_count % restart_interval == 0;
        for (int c = 0; c < 3; ++c) {
            ReconstructComponent(c);
        }
        for (int c = 0; c < 3; ++c) {
            PlaceComponent(c);
        }
        ColourConvertMcu();
        mcu_x += mcu_width;
        if (mcu_x >= width) {
            marker_hit = 0;
            bytes_used_at_clear = BytesUsed();
            mcu_x = 0;
            const std::uint32_t n = std::min(mcu_height, height - rows_done);
            FoldRows(work_rows, n);
            rows_done += n;
            if (rows_done >= height) {
                FinishFit();
                return kDecodeOk;
            }
        }
        result = DecodeMcu();
        if (result != kDecodeOk) {
            return result;
        }
        if (marker_hit) {
            // A marker where data was expected: drop this MCU and resume after the marker.
            restart_pending = 1;
            mcu_count = 0;
            result = DecodeMcu();
            if (result != kDecodeOk) {
                return result;
            }
        }
    }
}

// Margins, the start column, and the map between picture and raster columns. Along an
// axis on which the picture is at least its fitted size, runs of whole picture columns
// (rows) are averaged into one raster column (row); along an axis on which it is
// smaller, each fitted column (row) shows the nearest picture column (row) before it.
void CPictureConverter::BeginFit() {
    std::memset(accum, 0, sizeof accum);
    out_row = 0;
    top_margin = bottom_margin = 0;
    if (fit_height < kScreenHeight) {
        top_margin = (kScreenHeight - fit_height) / 2;
        bottom_margin = top_margin + (fit_height & 1);
        std::memset(raster, 0, std::size_t{top_margin} * kRasterRowBytes);
        out_row = top_margin;
    }
    start_column = fit_width < kScreenWidth ? (kScreenWidth - fit_width) / 2 : 0;
    vertical_sum = 0;
    next_fit_row = 0;
    enlarge_x = width < fit_width;
    enlarge_y = height < fit_height;
    if (column_map == nullptr) {
        return;
    }
    if (enlarge_x) {
        for (std::uint32_t c = 0; c < fit_width; ++c) {
            column_map[c] = static_cast<std::uint32_t>(std::uint64_t{c} * width / fit_width);
        }
    } else {
        for (std::uint32_t x = 0; x < width; ++x) {
            column_map[x] =
                start_column + static_cast<std::uint32_t>(std::uint64_t{x} * fit_width / width);
        }
    }
}

// Writes the accumulators as the next raster row: each column's sums divided by its
// count (a count of 0 taken as 1, so columns outside the picture come out black).
void CPictureConverter::EmitRow() {
    if (out_row >= static_cast<std::uint32_t>(kScreenHeight)) {
        return;
    }
    std::uint8_t* out = raster + std::size_t{out_row} * kRasterRowBytes;
    for (int c = 0; c < kScreenWidth; ++c) {
        const std::uint32_t count = accum[c][3] == 0 ? 1 : accum[c][3];
        out[3 * c + 0] = static_cast<std::uint8_t>(accum[c][0] / count);
        out[3 * c + 1] = static_cast<std::uint8_t>(accum[c][1] / count);
        out[3 * c + 2] = static_cast<std::uint8_t>(accum[c][2] / count);
    }
    ++out_row;
}

// Folds `count` picture rows (work_rows layout, starting at picture row rows_done) into
// the raster.
void CPictureConverter::FoldRows(const std::uint8_t* rows, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* px = rows + std::size_t{i} * work_stride;
        if (enlarge_x) {
            for (std::uint32_t c = 0; c < fit_width; ++c) {
                const std::uint8_t* p = px + std::size_t{column_map[c]} * 3;
                std::uint32_t* a = accum[start_column + c];
                a[0] += p[0];
                a[1] += p[1];
                a[2] += p[2];
                a[3] += 1;
            }
        } else {
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint8_t* p = px + std::size_t{x} * 3;
                std::uint32_t* a = accum[column_map[x]];
                a[0] += p[0];
                a[1] += p[1];
                a[2] += p[2];
                a[3] += 1;
            }
        }
        if (enlarge_y) {
            const std::uint64_t y = rows_done + i;
            while (next_fit_row < fit_height &&
                   std::uint64_t{next_fit_row} * height / fit_height == y) {
                EmitRow();
                ++next_fit_row;
            }
            std::memset(accum, 0, sizeof accum);
        } else {
            vertical_sum += fit_height;
            if (vertical_sum >= height) {
                EmitRow();
                std::memset(accum, 0, sizeof accum);
                vertical_sum -= height;
            }
        }
    }
}

// Everything below the last written row is black.
void CPictureConverter::FinishFit() {
    if (out_row < static_cast<std::uint32_t>(kScreenHeight)) {
        std::memset(raster + std::size_t{out_row} * kRasterRowBytes, 0,
                    std::size_t{kScreenHeight - out_row} * kRasterRowBytes);
        out_row = kScreenHeight;
    }
}

} // namespace glintwell
