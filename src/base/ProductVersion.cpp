/*
 * Cuts each half into two 16-bit numbers by shift and mask and prints them unpadded: 0x00030001
 * and 0x000C0005 give 3, 1, 12 and 5, so "3.1125".
 */
#include "ProductVersion.h"

namespace glintwell {

std::string FormatProductVersionText(std::uint32_t mostSignificant,
                                     std::uint32_t leastSignificant) {
    const std::uint32_t major = mostSignificant >> 16;
    const std::uint32_t minor = mostSignificant & 0xFFFFu;
    const std::uint32_t build = leastSignificant >> 16;
    const std::uint32_t revision = leastSignificant & 0xFFFFu;
    return std::to_string(major) + "." + std::to_string(minor) + std::to_string(build) +
           std::to_string(revision);
}

} // namespace glintwell
