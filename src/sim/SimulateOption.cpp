/*
 * Recognises the option that picks a simulated writer, and splits a window program's arguments
 * into that option, one picture path and a problem text. ParseWindowArguments and
 * FindSimulateOption walk the arguments and hand them to ReadSimulateOption, which moves the
 * walk's own index on when the value is a separate argument. A problem ends either walk.
 */
#include "SimulateOption.h"

#include "SimulatedConnection.h"

namespace glintwell {
namespace {

constexpr std::string_view kName = "--simulate";
constexpr std::string_view kFreshName = "--simulate-fresh";

// When `arg` is `name` (its value the next argument) or "`name`=VALUE": true, with `inlined`
// set for the second form and `value` to its value.
bool Matches(std::string_view arg, std::string_view name, bool& inlined, std::string_view& value) {
    if (arg == name) {
        inlined = false;
        return true;
    }
    // The "=" must come right after the name, so "--simulate-fresh=7" does not match "--simulate":
    // the character at position 10 is "-".
    if (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=') {
        inlined = true;
        value = arg.substr(name.size() + 1);
        return true;
    }
    return false;
}

} // namespace

bool ReadSimulateOption(std::span<const std::string_view> args, std::size_t& i,
                        SimulateOption& option) {
    const std::string_view arg = args[i];
    std::string_view value;
    bool inlined = false;
    bool fresh = false;
    std::string_view name;
    if (Matches(arg, kName, inlined, value)) {
        name = kName;
    } else if (Matches(arg, kFreshName, inlined, value)) {
        name = kFreshName;
        fresh = true;
    } else {
        return false;
    }
    if (!inlined) {
        if (i + 1 >= args.size()) {
            option.problem = "option " + std::string(name) + " needs a writer type";
            return true;
        }
        // The next argument is the value whatever it looks like: "--simulate --" is reported as a
        // bad type, not taken as the end of the options.
        value = args[++i];
    }
    // Both forms share one type, so "--simulate 2 --simulate-fresh 3" is refused too.
    if (option.type) {
        option.problem = "option --simulate given more than once";
        option.type.reset();
        return true;
    }
    option.fresh = fresh;
    option.type = ParseWriterType(value);
    if (!option.type)
        option.problem = "the writer type must be a number from 0 to 4294967295, not '" +
                         std::string(value) + "'";
    return true;
}

SimulateOption FindSimulateOption(std::span<const std::string_view> args) {
    SimulateOption option;
    for (std::size_t i = 0; i < args.size() && option.problem.empty(); ++i)
        ReadSimulateOption(args, i, option);
    // A repeated option without a value leaves the earlier type set; dropping it here keeps a type
    // and a problem from being returned together.
    if (!option.problem.empty())
        option.type.reset();
    return option;
}

WindowArguments ParseWindowArguments(std::span<const std::string_view> args) {
    WindowArguments parsed;
    SimulateOption simulate;
    bool onlyPictures = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (!onlyPictures && arg == "--") {
            onlyPictures = true;
            continue;
        }
        if (!onlyPictures && ReadSimulateOption(args, i, simulate)) {
            if (!simulate.problem.empty())
                return {std::nullopt, std::nullopt, simulate.problem};
            continue;
        }
        // A lone "-" or an empty argument gets past this test and counts as a picture name.
        if (!onlyPictures && arg.size() > 1 && arg.front() == '-')
            return {std::nullopt, std::nullopt, "unknown option '" + std::string(arg) + "'"};
        if (parsed.picture)
            return {std::nullopt, std::nullopt,
                    "unexpected argument '" + std::string(arg) + "' (one picture at a time)"};
        parsed.picture = std::string(arg);
    }
    parsed.simulateType = simulate.type;
    parsed.simulateFresh = simulate.type.has_value() && simulate.fresh;
    return parsed;
}

// The views point into argv, whose texts must outlive them.
std::vector<std::string_view> ArgumentViews(int argc, const char* const* argv, int first) {
    std::vector<std::string_view> views;
    for (int i = first; i < argc; ++i)
        views.emplace_back(argv[i]);
    return views;
}

} // namespace glintwell
