#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace glintwell {

// "--simulate TYPE" (or "--simulate=TYPE") on the window program's command line: the window
// then talks to a simulated writer of that type instead of the one on the USB cable. Other
// arguments are left to Qt.
struct SimulateOption {
    std::optional<std::uint32_t> type;
    std::string problem; // empty, or what is wrong with the option
};
SimulateOption ParseSimulateOption(int argc, const char* const* argv);

// Prints `problem` and the usage on stderr; returns the exit status for bad options, 2.
int ReportSimulateOptionProblem(const std::string& problem);

} // namespace glintwell
