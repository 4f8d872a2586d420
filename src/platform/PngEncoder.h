#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace glintwell::platform {

// Encodes an 800 x 480 screen raster (blue, green, red bytes, rows top to bottom) as an
// 8-bit RGB PNG holding the same values. Returns an empty string or the reason for failing.
std::string EncodeRasterPng(std::span<const std::uint8_t> raster, std::vector<std::uint8_t>& png);

} // namespace glintwell::platform
