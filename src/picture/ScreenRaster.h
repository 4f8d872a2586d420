#pragma once

#include <cstddef>

namespace glintwell {

// The picture as the writer shows it: 800 x 480 pixels, three bytes per pixel in the
// order blue, green, red, rows top to bottom without padding.
inline constexpr int kScreenWidth = 800;
inline constexpr int kScreenHeight = 480;
inline constexpr std::size_t kRasterRowBytes = kScreenWidth * 3;
inline constexpr std::size_t kRasterBytes = kRasterRowBytes * kScreenHeight;

} // namespace glintwell
