/*
 * Finds the --simulate option among the arguments and turns its value into a writer type number.
 * The result holds a type, or a problem text with the type left empty, or neither when the option
 * is absent, so problem has to be looked at before an empty type is taken as "not asked for".
 * Parsing prints nothing; the reporting function does that.
 */
#include "SimulateOption.h"

#include <cstdio>
#include <string_view>

#include "SimulatedConnection.h"

namespace glintwell {

SimulateOption ParseSimulateOption(int argc, const char* const* argv) {
    constexpr std::string_view kName = "--simulate";
    SimulateOption option;
    bool seen = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::string_view value;
        // The exact match is tested first, so an argument that reaches the next branch and starts
        // with the name is longer than its 10 characters, and reading index 10 stays in range.
        if (arg == kName) {
            if (i + 1 >= argc)
                return {std::nullopt, "option --simulate needs a writer type"};
            value = argv[++i];
        } else if (arg.starts_with(kName) && arg[kName.size()] == '=') {
            value = arg.substr(kName.size() + 1);
        } else {
            continue;
        }
        // Tested before the value is parsed: "--simulate 1 --simulate=x" is reported as a repeat,
        // not as a bad number.
        if (seen)
            return {std::nullopt, "option --simulate given more than once"};
        seen = true;
        option.type = ParseWriterType(value);
        if (!option.type)
            return {std::nullopt, "the writer type must be a number from 0 to 4294967295, not '" +
                                      std::string(value) + "'"};
    }
    return option;
}

int ReportSimulateOptionProblem(const std::string& problem) {
    std::fprintf(stderr,
                 "glintwell: %s\n"
                 "Usage: glintwell [--simulate TYPE] [Qt options]\n"
                 "  --simulate TYPE   try the window without a writer: it talks to a simulated\n"
                 "                    writer of this type number, as glintwell-cli --simulate\n",
                 problem.c_str());
    return 2;
}

} // namespace glintwell
