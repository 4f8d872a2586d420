#pragma once

#include <cstdint>
#include <string>

namespace glintwell::platform {

// The running program's product version as two 32-bit halves: major << 16 | minor, and
// build << 16 | revision. Stores the halves through the pointers that are not null and
// returns true; on false they are left untouched.
bool GetProductVersion(std::uint32_t* mostSignificant, std::uint32_t* leastSignificant);

// The version text of the running program: "2.000" for the product version 2.0.0.0, and
// "0.000" when the version cannot be had.
std::string GetProductVersionText();

} // namespace glintwell::platform
