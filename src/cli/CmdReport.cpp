// glintwell-cli report: one text file a user can send when something went wrong, with what
// a maintainer needs to see: the program and system, the writers the system sees, the
// backups, the end of the activity log and the last job's recording.

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ActivityLog.h"
#include "CliSupport.h"
#include "Commands.h"
#include "ProgramVersion.h"
#include "SystemFiles.h"
#include "SystemReport.h"
#include "UserBackups.h"
#include "UserRecordings.h"
#include "Utf8Path.h"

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

inline constexpr std::size_t kLogLines = 50;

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

std::string ReadText(const std::string& path, bool& ok) {
    std::string text;
    ok = ReadWholeFile(path, text);
    return ok ? text : std::string();
}

void Section(std::string& out, const std::string& title) {
    out += "\n== " + title + " ==\n";
}

std::string ProgramSection() {
    std::uint32_t most = 0, least = 0;
    platform::GetProductVersion(&most, &least);
    char version[64];
    std::snprintf(version, sizeof version, "%u.%u.%u.%u", unsigned{most >> 16},
                  unsigned{most & 0xFFFFu}, unsigned{least >> 16}, unsigned{least & 0xFFFFu});
    return std::string("Program: glintwell-cli ") + version +
           "\nOperating system: " + platform::OperatingSystemText() + "\n";
}

void ListBackups(std::string& out, const std::string& folder) {
    out += "Folder: " + (folder.empty() ? std::string("(none)") : folder) + "\n";
    std::error_code error;
    std::vector<std::string> lines;
    for (std::filesystem::directory_iterator it(PathFromUtf8(folder), error), end;
         !folder.empty() && !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        const auto size = it->file_size(error);
        lines.push_back("  " + Utf8FromPath(it->path().filename()) + "  " +
                        std::to_string(error ? 0 : size) + " bytes");
    }
    std::sort(lines.begin(), lines.end());
    if (lines.empty())
        out += "  (no backups)\n";
    for (const std::string& line : lines)
        out += line + "\n";
}

std::string LastLogLines(const std::string& path) {
    bool ok = false;
    const std::string text = ReadText(path, ok);
    if (!ok)
        return "(no activity log at " + path + ")\n";
    std::deque<std::string_view> lines;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        lines.push_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (lines.size() > kLogLines)
            lines.pop_front();
    }
    std::string out = "File: " + path + "\n";
    for (const std::string_view line : lines)
        out += std::string(line) + "\n";
    return out;
}

// The newest recording, whether of the writer or of a simulated one.
std::string LastRecording() {
    std::string newest;
    std::filesystem::file_time_type newestTime{};
    for (const bool simulated : {false, true}) {
        const std::vector<std::string> all =
            platform::Recordings(platform::RecordingsFolder(simulated));
        if (all.empty())
            continue;
        std::error_code error;
        const auto time = std::filesystem::last_write_time(PathFromUtf8(all.back()), error);
        if (!error && (newest.empty() || time > newestTime)) {
            newest = all.back();
            newestTime = time;
        }
    }
    if (newest.empty())
        return "(no recording in " + platform::RecordingsFolder() + ")\n";
    bool ok = false;
    const std::string text = ReadText(newest, ok);
    if (!ok)
        return "(cannot read " + newest + ")\n";
    return "File: " + newest + "\n" + text + (text.ends_with('\n') ? "" : "\n");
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

    std::string out = "Glintwell problem report\n";
    out += ProgramSection();

    Section(out, "Devices");
    int devicesStatus = kExitOk;
    const std::string devices = platform::CaptureStandardOutput(
        [&devicesStatus] { devicesStatus = RunDevices(0, nullptr); });
    out += devices.empty() ? "(nothing listed)\n" : devices;
    if (devicesStatus != kExitOk)
        out += "(devices ended with exit status " + std::to_string(devicesStatus) +
               ": no writer found, or USB access is not available)\n";

    Section(out, "Backups");
    ListBackups(out, platform::BackupsFolder());
    if (const std::string simulated = platform::BackupsFolder(); !simulated.empty())
        ListBackups(out, Utf8FromPath(PathFromUtf8(simulated) / "simulated"));

    Section(out, "Activity log, last " + std::to_string(kLogLines) + " lines");
    const std::string documents = platform::DocumentsFolder();
    out +=
        LastLogLines(Utf8FromPath(PathFromUtf8(documents) / std::string(ActivityLog::kFileName)));

    Section(out, "Last recording");
    out += LastRecording();

    if (opt.output.empty()) {
        std::fputs(out.c_str(), stdout);
        return kExitOk;
    }
    const std::string failed = platform::SaveFileWhole(
        opt.output, std::span(reinterpret_cast<const std::uint8_t*>(out.data()), out.size()));
    if (!failed.empty()) {
        std::fprintf(stderr, "glintwell-cli report: cannot write %s: %s\n", opt.output.c_str(),
                     failed.c_str());
        return kExitWriteFailed;
    }
    std::printf("Problem report written to %s (%zu bytes)\n", opt.output.c_str(), out.size());
    return kExitOk;
}

} // namespace glintwell::cli
