// glintwell-cli report: one text file a user can send when something went wrong, with what
// a maintainer needs to see: the program and system, the writers the system sees, the
// backups, the end of the activity log and the newest jobs' recordings, without the user's
// names unless asked for them.

#include <cstdio>
#include <string>
#include <string_view>

#include "CliSupport.h"
#include "Commands.h"
#include "ProblemReport.h"

namespace glintwell::cli {
namespace {

const char kUsage[] =
    "Usage: glintwell-cli report [-o FILE [--force]] [--with-names]\n"
    "\n"
    "Writes a problem report to send with an e-mail when the writer did not take a picture\n"
    "as it should. It holds:\n"
    "  - the program's version and the operating system (name, release, machine);\n"
    "  - the writers this system sees, as 'glintwell-cli devices' lists them;\n"
    "  - the names and sizes of the backups kept of the writer's pictures;\n"
    "  - the last 50 lines of the activity log (QVUpdate.log in your Documents folder);\n"
    "  - the newest recording of a job on the writer and the newest of a job on a simulated\n"
    "    writer: every request and reply, a picture's data only as its length and SHA-256\n"
    "    unless the job was run with --record-pictures. A recording longer than 2 MB goes\n"
    "    in with its middle left out, and a line that says so.\n"
    "Your home folder is written as ~, and every picture the log names as 'picture 1.jpg',\n"
    "'picture 2.png' and so on (the same name for the same picture): neither your user name\n"
    "nor your folders' and pictures' names go into it, unless you give --with-names.\n"
    "Nothing else of yours goes into it. Read it before you send it: it is plain text.\n"
    "\n"
    "Options:\n"
    "  -o FILE, --output=FILE   write the report to FILE instead of the standard output,\n"
    "                           readable by you alone; an existing FILE is not replaced\n"
    "  --force                  replace FILE if it exists\n"
    "  --with-names             write folders and pictures by their full names\n"
    "  -h, --help               show this help\n"
    "\n"
    "Exit status:\n"
    "  0  the report was written\n"
    "  2  bad option\n"
    "  4  the report file could not be written, or FILE exists and --force was not given\n";

// An empty output stands for the standard output, so ParseArguments refuses an empty file name
// rather than let it pass as that choice.
struct ReportOptions {
    std::string output;
    bool force = false;
    bool withNames = false;
    bool help = false;
};

// Fills opt and returns an empty string, or the text of the first problem met, which RunReport
// hands to UsageError. Reading goes on after --help, so a bad argument behind it still ends as a
// usage error. When -o is given twice, the later name replaces the earlier one.
std::string ParseArguments(int argc, char** argv, ReportOptions& opt) {
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const SplitOption s = Split(arg);
        // The flags match only without a value. One given with a value, such as --help=x, passes
        // these tests by and is named as an unknown option at the end of the loop.
        if ((s.name == "-h" || s.name == "--help") && !s.has_value) {
            opt.help = true;
            continue;
        }
        if (s.name == "--force" && !s.has_value) {
            opt.force = true;
            continue;
        }
        if (s.name == "--with-names" && !s.has_value) {
            opt.withNames = true;
            continue;
        }
        if (s.name == "-o" || s.name == "--output") {
            if (s.has_value) {
                opt.output = std::string(s.value);
            } else if (i + 1 < argc) {
                // Moving i on keeps the loop from reading the file name again as an argument of
                // its own. The next argument is taken whatever it looks like: in "-o --force" the
                // file is named --force.
                opt.output = argv[++i];
            } else {
                return "option " + std::string(s.name) + " needs a file name";
            }
            // Reached by both forms: --output= with nothing behind the sign, and -o followed by an
            // empty argument.
            if (opt.output.empty())
                return "option " + std::string(s.name) + " needs a file name";
            continue;
        }
        return arg.starts_with("-") ? "unknown option '" + std::string(s.name) + "'"
                                    : "unexpected argument '" + std::string(arg) + "'";
    }
    // Checked after the loop because --force may stand before -o. Without a file there is nothing
    // to replace.
    if (opt.force && opt.output.empty())
        return "option --force needs -o FILE";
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

    // Why no writer was listed is in the report's devices section: nothing goes to the
    // standard error when the report was written.
    const ProblemReport report = MakeProblemReport("glintwell-cli", opt.withNames);
    const std::string& out = report.text;

    // The report goes out alone, without the closing line printed after a file was saved, so the
    // output can be redirected or piped as it is.
    if (opt.output.empty()) {
        std::fputs(out.c_str(), stdout);
        return kExitOk;
    }
    bool nameTaken = false;
    // The answer comes in two parts: nameTaken when the file exists, and a returned text that is
    // empty when nothing failed. nameTaken is looked at first so that the message can offer
    // --force; both cases end with exit status 4.
    const std::string failed = SaveProblemReport(opt.output, out, opt.force, nameTaken);
    if (nameTaken) {
        std::fprintf(stderr,
                     "glintwell-cli report: %s exists; give --force to replace it, or another "
                     "name\n",
                     opt.output.c_str());
        return kExitWriteFailed;
    }
    if (!failed.empty()) {
        std::fprintf(stderr, "glintwell-cli report: cannot write %s: %s\n", opt.output.c_str(),
                     failed.c_str());
        return kExitWriteFailed;
    }
    std::printf("Problem report written to %s (%zu bytes)\n", opt.output.c_str(), out.size());
    return kExitOk;
}

} // namespace glintwell::cli
