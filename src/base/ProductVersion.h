#pragma once

#include <cstdint>
#include <string>

namespace glintwell {

// The version text of a product version given as two 32-bit halves (major << 16 | minor,
// build << 16 | revision): the major number, a full stop, then the minor, build and
// revision numbers written one after another ("3.1.12.5" gives "3.1125").
std::string FormatProductVersionText(std::uint32_t mostSignificant, std::uint32_t leastSignificant);

} // namespace glintwell
