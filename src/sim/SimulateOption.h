#pragma once

// "--simulate TYPE" (or "--simulate=TYPE") as all three programs take it: the window on
// Linux, the window on Windows and the command-line tool. With it a program talks to a
// simulated writer of that type number instead of the writer on the USB cable; the
// simulated writer shows what the last run left on it. "--simulate-fresh TYPE" is the same
// with a simulated writer that starts empty.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace glintwell {

struct SimulateOption {
    std::optional<std::uint32_t> type;
    bool fresh = false; // --simulate-fresh: the simulated writer starts empty
    std::string problem; // empty, or what is wrong with the option
};

// When args[i] is the option (in either form): reads its value into `option` (a problem
// when the value is missing or not a type number, or the option was given before), moves
// `i` onto its last argument and returns true. Otherwise returns false.
bool ReadSimulateOption(std::span<const std::string_view> args, std::size_t& i,
                        SimulateOption& option);

// The option among `args`, all others passed over (the Qt window's first look, before Qt
// has taken its own options).
SimulateOption FindSimulateOption(std::span<const std::string_view> args);

// A window program's command line (without the program's name): the option, and the
// picture to put in the file-name field ("Open with", a picture dropped on the program's
// icon). Anything else is a problem.
struct WindowArguments {
    std::optional<std::uint32_t> simulateType;
    std::optional<std::string> picture;
    std::string problem; // empty, or what is wrong with the command line
    bool simulateFresh = false; // --simulate-fresh: the simulated writer starts empty
};
WindowArguments ParseWindowArguments(std::span<const std::string_view> args);

// argv[first..argc) as views.
std::vector<std::string_view> ArgumentViews(int argc, const char* const* argv, int first = 1);

} // namespace glintwell
