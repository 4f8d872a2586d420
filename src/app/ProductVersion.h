#pragma once

#include <cstdint>
#include <string>

namespace glintwell {

// The program's product version as two 32-bit halves: major << 16 | minor, and
// build << 16 | revision. The numbers are compiled in from the build's project version.
// Stores the halves through the pointers that are not null and returns true.
bool GetProductVersion(std::uint32_t* mostSignificant, std::uint32_t* leastSignificant);

// The version text of the running program: "2.000" for the product version 2.0.0.0.
std::string GetProductVersionText();

// The version text of a product version: the major number, a full stop, then the minor,
// build and revision numbers written one after another ("3.1.12.5" gives "3.1125").
std::string FormatProductVersionText(std::uint32_t mostSignificant, std::uint32_t leastSignificant);

} // namespace glintwell
