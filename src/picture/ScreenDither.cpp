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

// An error e (-127 to 127) split into the shares for the next pixel, the pixel below behind
// and the pixel below: 7e/16, 3e/16 and 5e/16, each truncated towards zero (the pixel
// below ahead takes what is left). Looked up rather than computed: they lie on the chain
// of arithmetic that runs from pixel to pixel.
struct ErrorShares {
    std::int8_t share[255][3];
};
constexpr ErrorShares MakeShares() {
    ErrorShares s{};
    for (int e = -127; e <= 127; ++e) {
        s.share[e + 127][0] = static_cast<std::int8_t>(e * 7 / 16);
        s.share[e + 127][1] = static_cast<std::int8_t>(e * 3 / 16);
        s.share[e + 127][2] = static_cast<std::int8_t>(e * 5 / 16);
    }
    return s;
}
constexpr ErrorShares kShares = MakeShares();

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

namespace {

// One channel's step of the diffusion at one pixel: the level of `value` with the error
// carried to it, and the error's shares handed on. `ahead` and `below` carry the shares
// for the next pixel along the row and the one below it from pixel to pixel.
inline std::uint8_t DiffuseOne(std::int32_t value, std::int32_t top, std::int32_t& error,
                               std::int32_t* behind, std::int32_t& ahead, std::int32_t& below) {
    const std::int32_t wanted = std::clamp(value * top + error + ahead, 0, 255 * top);
    const std::int32_t level = (wanted + 127) / 255;
    const std::int32_t e = wanted - level * 255; // -127 to 127
    const std::int8_t* share = kShares.share[e + 127];
    if (behind != nullptr) {
        *behind += share[1];
    }
    error = share[2] + below;
    below = e - share[0] - share[1] - share[2];
    ahead = share[0];
    return static_cast<std::uint8_t>(level);
}

} // namespace

// The three channels go along the row together, their carried shares in locals: the three
// chains of arithmetic from pixel to pixel overlap.
void ScreenDither::CutDiffused(const std::uint8_t* row, std::uint32_t y, std::uint8_t* levels) {
    const bool forwards = y % 2 == 0;
    const int step = forwards ? 1 : -1;
    const int first = forwards ? static_cast<int>(left_) : static_cast<int>(right_) - 1;
    const int end = forwards ? static_cast<int>(right_) : static_cast<int>(left_) - 1;
    const std::int32_t top_b = static_cast<std::int32_t>(top_[0]);
    const std::int32_t top_g = static_cast<std::int32_t>(top_[1]);
    const std::int32_t top_r = static_cast<std::int32_t>(top_[2]);
    // The shares for the next pixel on this row and on the next row, per channel.
    std::int32_t ahead_b = 0, ahead_g = 0, ahead_r = 0;
    std::int32_t below_b = 0, below_g = 0, below_r = 0;
    for (int x = first; x != end; x += step) {
        const std::uint8_t* in = row + x * 3;
        std::uint8_t* out = levels + x * 3;
        std::int32_t* error = error_[x];
        std::int32_t* behind = x != first ? error_[x - step] : nullptr;
        out[0] = DiffuseOne(in[0], top_b, error[0], behind, ahead_b, below_b);
        out[1] = DiffuseOne(in[1], top_g, error[1], behind ? behind + 1 : nullptr, ahead_g, below_g);
        out[2] = DiffuseOne(in[2], top_r, error[2], behind ? behind + 2 : nullptr, ahead_r, below_r);
    }
}

} // namespace glintwell
