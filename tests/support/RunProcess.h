#pragma once

// Runs a program as a separate process, the way a user runs it, and collects what it says.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace glintwell::test {

struct ProcessResult {
    int status = -1; // the exit status; -1 when it did not end normally within the limit
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::string workDir;                                     // "" for the current folder
    std::map<std::string, std::optional<std::string>> env;   // changes (nullopt: removed)
    int timeoutSeconds = 60;
};

// `program ARGS...`; a run that does not end within the limit is killed.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options = {});

} // namespace glintwell::test
