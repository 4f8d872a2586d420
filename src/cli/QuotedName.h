#pragma once

// A file name as the command-line tool's messages show it: in double quotes, so that blanks
// at its ends, or an empty name, can be seen.

#include <string>

namespace glintwell::cli {

inline std::string Quoted(const std::string& name) {
    return "\"" + name + "\"";
}

} // namespace glintwell::cli
