/*
 * Turns the argument list into WindowOptions, the last writer type given winning. Parsing stops at
 * the first argument it cannot use and returns with error set.
 */
#include "SimulateOption.h"

#include <charconv>

namespace glintwell {
namespace {

// The whole text must be a decimal number that fits 32 bits: "12" gives 12, while "", "-1", "12x"
// and "4294967296" give nothing.
std::optional<std::uint32_t> ParseType(const std::string& text) {
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || at != end)
        return std::nullopt;
    return value;
}

} // namespace

WindowOptions ParseWindowOptions(const std::vector<std::string>& args) {
    WindowOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string value;
        if (args[i] == "--simulate") {
            if (i + 1 >= args.size()) {
                options.error = "--simulate needs a writer type number.";
                return options;
            }
            // Stepping i here keeps the loop from reading the type number as an argument of its
            // own.
            value = args[++i];
        } else if (args[i].rfind("--simulate=", 0) == 0) {
            value = args[i].substr(11);
        } else {
            options.error = "Unknown argument \"" + args[i] + "\".";
            return options;
        }
        options.simulateType = ParseType(value);
        if (!options.simulateType) {
            options.error = "\"" + value + "\" is not a writer type number (0 to 4294967295).";
            return options;
        }
    }
    return options;
}

} // namespace glintwell
