// The problem report's sections, assembled from what the platform layer finds.

#include "ProblemReport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <filesystem>
#include <iterator>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "ActivityLog.h"
#include "DeviceListing.h"
#include "ProgramVersion.h"
#include "SystemFiles.h"
#include "SystemReport.h"
#include "UserBackups.h"
#include "UserRecordings.h"
#include "Utf8Path.h"
#include "WholeFile.h"

namespace glintwell {
namespace {

std::string ReadText(const std::string& path, bool& ok) {
    std::string text;
    ok = ReadWholeFile(path, text);
    return ok ? text : std::string();
}

void Section(std::string& out, const std::string& title) {
    out += "\n== " + title + " ==\n";
}

std::string ProgramSection(const std::string& programName) {
    std::uint32_t most = 0, least = 0;
    platform::GetProductVersion(&most, &least);
    char version[64];
    std::snprintf(version, sizeof version, "%u.%u.%u.%u", unsigned{most >> 16},
                  unsigned{most & 0xFFFFu}, unsigned{least >> 16}, unsigned{least & 0xFFFFu});
    return "Program: " + programName + " " + version +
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
        if (lines.size() > kReportLogLines)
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

ProblemReport MakeProblemReport(const std::string& programName) {
    ProblemReport report;
    std::string& out = report.text;
    out = "Glintwell problem report\n";
    out += ProgramSection(programName);

    Section(out, "Devices");
    const DeviceListing devices = ListWriterDevices();
    out += devices.text.empty() ? "(nothing listed)\n" : devices.text;
    if (!devices.ok) {
        report.devicesProblem = devices.problem;
        out += "(devices ended with exit status 1: no writer found, or USB access is not "
               "available)\n";
        // The reason, which the command-line tool also prints on its own: a report saved from
        // a window has no other place for it.
        if (!devices.problem.empty())
            out += devices.problem + "\n";
    }

    Section(out, "Backups");
    ListBackups(out, platform::BackupsFolder());
    if (const std::string simulated = platform::BackupsFolder(); !simulated.empty())
        ListBackups(out, Utf8FromPath(PathFromUtf8(simulated) / "simulated"));

    Section(out, "Activity log, last " + std::to_string(kReportLogLines) + " lines");
    const std::string documents = platform::DocumentsFolder();
    out +=
        LastLogLines(Utf8FromPath(PathFromUtf8(documents) / std::string(ActivityLog::kFileName)));

    Section(out, "Last recording");
    out += LastRecording();
    return report;
}

std::string SaveProblemReport(const std::string& path, const std::string& text) {
    return platform::SaveFileWhole(
        path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

} // namespace glintwell
