// glintwell-cli report: one text file a user can send when something went wrong, with what
// a maintainer needs to see: the program and system, the writers the system sees, the
// backups, the end of the activity log and the last job's recording.

#include <cstdio>
#include <string>
#include <string_view>

#include "CliSupport.h"
#include "Commands.h"
#include "ProblemReport.h"

namespace glintwell::cli {
namespace {

const char kUsage[] =
    "Usage: glintwell-cli report [-o FILE]\n"
    "\n"
    "Writes a problem report to send with an e-mail when the writer did not take a picture\n"
    "as it should: the program's version, the operating system, the writers this system\n"
    "sees (as 'glintwell-cli devices' lists them), the backups kept of the writer's\n"
    "pictures, the last 50 lines of the activity log and the recording of the last job\n"
    "(every request and reply; a picture's data only as its length and SHA-256, unless the\n"
    "job was run with --record-pictures). Nothing else of yours goes into it.\n"
    "\n"
    "Options:\n"
    "  -o FILE, --output=FILE   write the report to FILE instead of the standard output\n"
    "  -h, --help               show this help\n"
    "\n"
    "Exit status:\n"
    "  0  the report was written\n"
    "  2  bad option\n"
    "  4  the report file could not be written\n";

struct ReportOptions {
    std::string output;
    bool help = false;
};

std::string ParseArguments(int argc, char** argv, ReportOptions& opt) {
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const SplitOption s = Split(arg);
        if ((s.name == "-h" || s.name == "--help") && !s.has_value) {
            opt.help = true;
            continue;
        }
        if (s.name == "-o" || s.name == "--output") {
            if (s.has_value) {
                opt.output = std::string(s.value);
            } else if (i + 1 < argc) {
                opt.output = argv[++i];
            } else {
                return "option " + std::string(s.name) + " needs a file name";
            }
            if (opt.output.empty())
                return "option " + std::string(s.name) + " needs a file name";
            continue;
        }
        return arg.starts_with("-") ? "unknown option '" + std::string(s.name) + "'"
                                    : "unexpected argument '" + std::string(arg) + "'";
    }
    return {};
}

} // namespace

int RunReport(int argc, char** argv) {
    ReportOptions opt;
    const std::string problem = ParseArguments(argc, argv, opt);
    if (!problem.empty())
        return UsageError("report", problem);
    if (opt.help) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }

    const ProblemReport report = MakeProblemReport("glintwell-cli");
    if (!report.devicesProblem.empty())
        std::fprintf(stderr, "glintwell-cli devices: %s\n", report.devicesProblem.c_str());
    const std::string& out = report.text;

    if (opt.output.empty()) {
        std::fputs(out.c_str(), stdout);
        return kExitOk;
    }
    const std::string failed = SaveProblemReport(opt.output, out);
    if (!failed.empty()) {
        std::fprintf(stderr, "glintwell-cli report: cannot write %s: %s\n", opt.output.c_str(),
                     failed.c_str());
        return kExitWriteFailed;
    }
    std::printf("Problem report written to %s (%zu bytes)\n", opt.output.c_str(), out.size());
    return kExitOk;
}

} // namespace glintwell::cli
