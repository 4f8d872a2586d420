/*
 * Packs the build's four version numbers into two 32-bit halves and turns such halves back into
 * text.
 */
#include "ProductVersion.h"

#include "BuildVersion.h"

namespace glintwell {

bool GetProductVersion(std::uint32_t* mostSignificant, std::uint32_t* leastSignificant) {
    constexpr std::uint32_t kMost = (std::uint32_t{GLINTWELL_VERSION_MAJOR} << 16) |
                                    (std::uint32_t{GLINTWELL_VERSION_MINOR} & 0xFFFFu);
    constexpr std::uint32_t kLeast = (std::uint32_t{GLINTWELL_VERSION_PATCH} << 16) |
                                     (std::uint32_t{GLINTWELL_VERSION_TWEAK} & 0xFFFFu);
    if (mostSignificant != nullptr)
        *mostSignificant = kMost;
    if (leastSignificant != nullptr)
        *leastSignificant = kLeast;
    return true;
}

std::string FormatProductVersionText(std::uint32_t mostSignificant,
                                     std::uint32_t leastSignificant) {
    const std::uint32_t major = mostSignificant >> 16;
    const std::uint32_t minor = mostSignificant & 0xFFFFu;
    const std::uint32_t build = leastSignificant >> 16;
    const std::uint32_t revision = leastSignificant & 0xFFFFu;
    return std::to_string(major) + "." + std::to_string(minor) + std::to_string(build) +
           std::to_string(revision);
}

std::string GetProductVersionText() {
    std::uint32_t most = 0;
    std::uint32_t least = 0;
    GetProductVersion(&most, &least);
    return FormatProductVersionText(most, least);
}

} // namespace glintwell
