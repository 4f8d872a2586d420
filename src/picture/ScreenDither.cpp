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

// The step of the diffusion for one channel, looked up by the wanted value before it is
// clamped: everything that lies on the chain of arithmetic running from pixel to pixel (the
// clamp, the rounding to a level, the error and its share for the next pixel) is one load.
// A pixel is carried at most 127 either way (the shares of errors of at most 127 that reach
// it add up to 16/16), so `wanted` runs from -127 to 255 x top + 127.
struct DiffusionStep {
    std::int8_t ahead;  // 7e/16, truncated towards zero, for the next pixel along the row
    std::uint8_t level; // (clamped wanted + 127) / 255
    std::int8_t behind; // 3e/16, truncated, for the pixel below behind
    std::int8_t below;  // 5e/16, truncated, for the pixel below
};
inline constexpr std::int32_t kCarriedMost = 127;

template <std::int32_t Top> struct DiffusionTable {
    DiffusionStep step[255 * Top + 2 * kCarriedMost + 1];
};

template <std::int32_t Top> constexpr DiffusionTable<Top> MakeDiffusionTable() {
    DiffusionTable<Top> table{};
    for (std::int32_t w = -kCarriedMost; w <= 255 * Top + kCarriedMost; ++w) {
        const std::int32_t wanted = std::clamp(w, 0, 255 * Top);
        const std::int32_t level = (wanted + 127) / 255;
        const std::int32_t e = wanted - level * 255; // -127 to 127
        table.step[w + kCarriedMost] = {static_cast<std::int8_t>(e * 7 / 16),
                                        static_cast<std::uint8_t>(level),
                                        static_cast<std::int8_t>(e * 3 / 16),
                                        static_cast<std::int8_t>(e * 5 / 16)};
    }
    return table;
}
// What reaches one pixel: the share for the pixel below of the error above it, the rest for
// the pixel below ahead of the error above behind, the share for the pixel below behind of
// the error above ahead, and the share for the next pixel of the error before it.
constexpr bool CarriedStaysWithinTheTable() {
    std::int32_t most[4] = {}, least[4] = {};
    for (std::int32_t e = -127; e <= 127; ++e) {
        const std::int32_t share[4] = {e * 7 / 16, e * 3 / 16, e * 5 / 16,
                                       e - e * 7 / 16 - e * 3 / 16 - e * 5 / 16};
        for (int i = 0; i < 4; ++i) {
            most[i] = std::max(most[i], share[i]);
            least[i] = std::min(least[i], share[i]);
        }
    }
    return most[0] + most[1] + most[2] + most[3] <= kCarriedMost &&
           least[0] + least[1] + least[2] + least[3] >= -kCarriedMost;
}
static_assert(CarriedStaysWithinTheTable());

constexpr DiffusionTable<31> kDiffusion31 = MakeDiffusionTable<31>();
constexpr DiffusionTable<63> kDiffusion63 = MakeDiffusionTable<63>();

// The table of a channel's top level, offset so that it is indexed by wanted itself.
const DiffusionStep* DiffusionFor(std::uint32_t top) {
    return (top >= 63 ? kDiffusion63.step : kDiffusion31.step) + kCarriedMost;
}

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
inline std::uint8_t DiffuseOne(std::int32_t value, std::int32_t top, const DiffusionStep* table,
                               std::int32_t& error, std::int32_t& behind, std::int32_t& ahead,
                               std::int32_t& below) {
    const std::int32_t carried = error + ahead; // -127 to 127
    const DiffusionStep& step = table[value * top + carried];
    // The last share (1/16) takes what is left of the error, so none is lost; worked out
    // beside the chain, from the clamped value.
    const std::int32_t wanted = std::clamp(value * top + carried, 0, 255 * top);
    const std::int32_t e = wanted - step.level * 255;
    behind += step.behind;
    error = step.below + below;
    below = e - step.ahead - step.behind - step.below;
    ahead = step.ahead;
    return step.level;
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
    const DiffusionStep* table_b = DiffusionFor(top_[0]);
    const DiffusionStep* table_g = DiffusionFor(top_[1]);
    const DiffusionStep* table_r = DiffusionFor(top_[2]);
    // The shares for the next pixel on this row and on the next row, per channel.
    std::int32_t ahead_b = 0, ahead_g = 0, ahead_r = 0;
    std::int32_t below_b = 0, below_g = 0, below_r = 0;
    for (int x = first; x != end; x += step) {
        const std::uint8_t* in = row + x * 3;
        std::uint8_t* out = levels + x * 3;
        std::int32_t* error = error_[x + 1];
        std::int32_t* behind = error_[x + 1 - step];
        out[0] = DiffuseOne(in[0], top_b, table_b, error[0], behind[0], ahead_b, below_b);
        out[1] = DiffuseOne(in[1], top_g, table_g, error[1], behind[1], ahead_g, below_g);
        out[2] = DiffuseOne(in[2], top_r, table_r, error[2], behind[2], ahead_r, below_r);
    }
}

} // namespace glintwell
