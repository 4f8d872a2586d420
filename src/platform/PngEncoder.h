#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace glintwell::platform {

// Encodes an 800 x 480 screen raster (blue, green, red bytes, rows top to bottom) as an
// 8-bit RGB PNG holding the same values. Returns an empty string or the reason for failing.
std::string EncodeRasterPng(std::span<const std::uint8_t> raster, std::vector<std::uint8_t>& png);

// Encodes `width` x `height` pixels of red, green and blue bytes, rows top to bottom without
// gaps (a preview or a thumbnail), as an 8-bit RGB PNG. Returns "" or the reason for failing.
std::string EncodeRgbPng(std::span<const std::uint8_t> rgb, std::uint32_t width,
                         std::uint32_t height, std::vector<std::uint8_t>& png);

} // namespace glintwell::platform
