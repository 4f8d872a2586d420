// The raster's channels cut to the writer's levels, plain, ordered or diffused.

#include "ScreenDither.h"

#include <algorithm>

namespace glintwell {
namespace {

// The recursive Bayer matrix of order 8: M(2n) = [4M(n), 4M(n) + 2; 4M(n) + 3, 4M(n) + 1].
constexpr std::uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},  {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

// The threshold of matrix entry b, in 1/255 of a level: ((2b + 1) x 255) / 128, 1 to 253.
constexpr std::uint32_t Threshold(std::uint32_t b) { return ((2 * b + 1) * 255) / 128; }

} // namespace

std::uint32_t BayerIndex(std::uint32_t x, std::uint32_t y) { return kBayer[y % 8][x % 8]; }

ScreenDither::ScreenDither(DitherMode mode, const std::uint32_t (&top)[3],
                           const CoveredArea& picture)
    : mode_(mode) {
    for (int c = 0; c < 3; ++c) {
        top_[c] = top[c];
        shift_[c] = top[c] >= 63 ? 2 : 3;
    }
    left_ = std::min<std::uint32_t>(picture.column, kScreenWidth);
    right_ = std::min<std::uint32_t>(left_ + std::min<std::uint32_t>(picture.width, kScreenWidth),
                                     kScreenWidth);
    top_row_ = std::min<std::uint32_t>(picture.row, kScreenHeight);
    bottom_row_ = std::min<std::uint32_t>(
        top_row_ + std::min<std::uint32_t>(picture.height, kScreenHeight), kScreenHeight);
}

void ScreenDither::CutRow(const std::uint8_t* row, std::uint32_t y, std::uint8_t* levels) {
    if (mode_ == DitherMode::kNone || y < top_row_ || y >= bottom_row_ || left_ == right_) {
        CutPlain(row, 0, kScreenWidth, levels);
        return;
    }
    CutPlain(row, 0, left_, levels);
    CutPlain(row, right_, kScreenWidth, levels);
    if (mode_ == DitherMode::kOrdered) {
        CutOrdered(row, y, levels);
    } else {
        CutDiffused(row, y, levels);
    }
}

void ScreenDither::CutPlain(const std::uint8_t* row, std::uint32_t from, std::uint32_t to,
                            std::uint8_t* levels) const {
    for (std::uint32_t i = from * 3; i < to * 3; i += 3) {
        levels[i] = static_cast<std::uint8_t>(row[i] >> shift_[0]);
        levels[i + 1] = static_cast<std::uint8_t>(row[i + 1] >> shift_[1]);
        levels[i + 2] = static_cast<std::uint8_t>(row[i + 2] >> shift_[2]);
    }
}

void ScreenDither::CutOrdered(const std::uint8_t* row, std::uint32_t y,
                              std::uint8_t* levels) const {
    for (std::uint32_t x = left_; x < right_; ++x) {
        const std::uint32_t t = Threshold(BayerIndex(x, y));
        for (std::uint32_t c = 0; c < 3; ++c) {
            const std::uint32_t i = x * 3 + c;
            levels[i] = static_cast<std::uint8_t>(
                std::min<std::uint32_t>(top_[c], (row[i] * top_[c] + t) / 255));
        }
    }
}

void ScreenDither::CutDiffused(const std::uint8_t* row, std::uint32_t y, std::uint8_t* levels) {
    const bool forwards = y % 2 == 0;
    const int step = forwards ? 1 : -1;
    const int first = forwards ? static_cast<int>(left_) : static_cast<int>(right_) - 1;
    const int end = forwards ? static_cast<int>(right_) : static_cast<int>(left_) - 1;
    const int left = static_cast<int>(left_);
    const int right = static_cast<int>(right_);
    for (std::uint32_t c = 0; c < 3; ++c) {
        const std::int32_t top = static_cast<std::int32_t>(top_[c]);
        std::int32_t* error = error_[c];
        std::int32_t ahead = 0; // 7/16 of the last error, for the next pixel on this row
        std::int32_t below = 0; // 1/16 of the last error, for the next pixel on the next row
        for (int x = first; x != end; x += step) {
            const int i = x * 3 + static_cast<int>(c);
            const std::int32_t wanted =
                std::clamp(row[i] * top + error[x] + ahead, 0, 255 * top);
            const std::int32_t level = (wanted + 127) / 255;
            levels[i] = static_cast<std::uint8_t>(level);
            const std::int32_t e = wanted - level * 255;
            const std::int32_t e7 = e * 7 / 16;
            const std::int32_t e3 = e * 3 / 16;
            const std::int32_t e5 = e * 5 / 16;
            const int behind = x - step;
            if (behind >= left && behind < right) {
                error[behind] += e3;
            }
            error[x] = e5 + below;
            below = e - e7 - e3 - e5;
            ahead = e7;
        }
    }
}

} // namespace glintwell
