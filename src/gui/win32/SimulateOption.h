#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace glintwell {

// The window's command line: nothing (the writer on the USB cable), or "--simulate TYPE"
// / "--simulate=TYPE" (a simulated writer of that type number, 0 to 4294967295).
struct WindowOptions {
    std::optional<std::uint32_t> simulateType;
    std::string error; // not empty: the command line was not understood
};
WindowOptions ParseWindowOptions(const std::vector<std::string>& args);

} // namespace glintwell
