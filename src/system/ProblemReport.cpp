// The problem report's sections, assembled from what the platform layer finds.

#include "ProblemReport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "ActivityLog.h"
#include "DeviceListing.h"
#include "HomeFolder.h"
#include "ProgramVersion.h"
#include "ReportRedaction.h"
#include "SystemFiles.h"
#include "SystemReport.h"
#include "UserBackups.h"
#include "UserRecordings.h"
#include "Utf8Path.h"
#include "WholeFile.h"

namespace glintwell {
namespace {

// `ok` is set on every call, and a failed read returns an empty string, so text gathered before
// the failure never reaches the report.
std::string ReadText(const std::string& path, bool& ok) {
    std::string text;
    ok = ReadWholeFile(path, text);
    return ok ? text : std::string();
}

// The leading newline makes a blank line only if what is already in `out` ends with one, so each
// section has to finish its last line.
void Section(std::string& out, const std::string& title) {
    out += "\n== " + title + " ==\n";
}

std::string ProgramSection(const std::string& programName) {
    std::uint32_t most = 0, least = 0;
    platform::GetProductVersion(&most, &least);
    char version[64];
    // Each 32-bit half packs two 16-bit numbers, high one first: 0x00010002 and 0x00030004 print
    // as 1.2.3.4. Four numbers of at most five digits fit the buffer easily.
    std::snprintf(version, sizeof version, "%u.%u.%u.%u", unsigned{most >> 16},
                  unsigned{most & 0xFFFFu}, unsigned{least >> 16}, unsigned{least & 0xFFFFu});
    return "Program: " + programName + " " + version +
           "\nOperating system: " + platform::OperatingSystemText() + "\n";
}

void ListBackups(std::string& out, const std::string& folder) {
    out += "Folder: " + (folder.empty() ? std::string("(none)") : folder) + "\n";
    std::error_code error;
    std::vector<std::string> lines;
    // The error_code overloads keep a missing or unreadable folder from throwing: the loop ends
    // and the lines gathered so far are still listed. The error is tested before each step because
    // the iterator's constructor and increment both report through it.
    for (std::filesystem::directory_iterator it(PathFromUtf8(folder), error), end;
         !folder.empty() && !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        const auto size = it->file_size(error);
        // A failed file_size returns the largest possible value, so the size is printed as 0 in
        // that case.
        lines.push_back("  " + Utf8FromPath(it->path().filename()) + "  " +
                        std::to_string(error ? 0 : size) + " bytes");
    }
    // Directory order is unspecified. Each line starts with the file name, so sorting the lines
    // gives a stable listing by name.
    std::sort(lines.begin(), lines.end());
    if (lines.empty())
        out += "  (no backups)\n";
    for (const std::string& line : lines)
        out += line + "\n";
}

std::string LastLogLines(const std::string& path, ReportRedaction* redaction) {
    bool ok = false;
    const std::string text = ReadText(path, ok);
    if (!ok)
        return "(no activity log at " + path + ")\n";
    std::deque<std::string_view> lines;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        lines.push_back(rest.substr(0, end));
        // A last line without a line end is still taken, and a final '\n' adds no empty line after
        // it.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (lines.size() > kReportLogLines)
            lines.pop_front();
    }
    std::string out = "File: " + path + "\n";
    for (const std::string_view line : lines)
        out += (redaction ? redaction->LogLine(line) : std::string(line)) + "\n";
    return out;
}

// The part of a file from `offset`, at most `length` bytes; false when it cannot be read.
bool ReadPart(std::ifstream& in, std::uint64_t offset, std::size_t length, std::string& part) {
    part.assign(length, '\0');
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(part.data(), static_cast<std::streamsize>(length));
    // Cuts the buffer to what really arrived: asking for 100 bytes where 60 remain leaves 60,
    // without zero padding.
    part.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    // Reaching the end of the file sets the eof and fail bits but not the bad bit, so a short read
    // counts as success.
    return !in.bad();
}

// A recording as the report holds it: whole up to kReportRecordingBytes, else its first and
// last lines with a line in between that says how much was left out.
std::string EmbeddedRecording(const std::string& path) {
    std::error_code error;
    const std::filesystem::path file = PathFromUtf8(path);
    const auto size = std::filesystem::file_size(file, error);
    std::ifstream in(file, std::ios::binary);
    // `error` still holds the result of file_size when it is tested first; only then does
    // is_regular_file overwrite it. After this check `size` can be relied on.
    if (error || !in || !std::filesystem::is_regular_file(file, error))
        return "(cannot read " + path + ")\n";
    std::string text;
    if (size <= kReportRecordingBytes) {
        if (!ReadPart(in, 0, static_cast<std::size_t>(size), text))
            return "(cannot read " + path + ")\n";
        return text + (text.empty() || text.ends_with('\n') ? "" : "\n");
    }
    // The file is larger than the limit here, so `size - half` below cannot wrap and the two
    // halves do not overlap.
    const std::size_t half = kReportRecordingBytes / 2;
    std::string head, tail;
    if (!ReadPart(in, 0, half, head) || !ReadPart(in, size - half, half, tail))
        return "(cannot read " + path + ")\n";
    // Whole lines only: the head up to its last line end, the tail from its first.
    head.resize(head.rfind('\n') == std::string::npos ? 0 : head.rfind('\n') + 1);
    const std::size_t tailStart = tail.find('\n');
    tail.erase(0, tailStart == std::string::npos ? tail.size() : tailStart + 1);
    // Counted after trimming, so the partial lines cut off are included: for 250 bytes with a head
    // of 40 and a tail of 45, it reports 165.
    const std::uint64_t left = size - head.size() - tail.size();
    return head + "(... " + std::to_string(left) + " bytes of this " + std::to_string(size) +
           "-byte recording left out here: a report holds at most " +
           std::to_string(kReportRecordingBytes) + " bytes of one ...)\n" + tail +
           (tail.empty() || tail.ends_with('\n') ? "" : "\n");
}

// The newest recording in the folder of the writer's jobs, or of a simulated writer's.
std::string LastRecording(bool simulated) {
    const std::string folder = platform::RecordingsFolder(simulated);
    const std::vector<std::string> all = platform::Recordings(folder);
    if (all.empty())
        return "(no recording in " + (folder.empty() ? std::string("(none)") : folder) + ")\n";
    // Relies on the list being ordered with the newest recording last.
    return "File: " + all.back() + "\n" + EmbeddedRecording(all.back());
}

} // namespace

// Builds the text section by section in `report.text`. Unless `withNames` is set, names are hidden
// in two steps: log lines one by one as they are added, then folders over the finished text.
ProblemReport MakeProblemReport(const std::string& programName, bool withNames) {
#if defined(_WIN32)
    // Windows paths that differ only in case normally name the same folder, while on Linux they
    // are different folders.
    constexpr bool kCaseless = true;
#else
    constexpr bool kCaseless = false;
#endif
    ReportRedaction redaction(platform::HomeFolder(), platform::HomeFolderStandIn(), kCaseless,
                              {platform::BackupsFolder()});
    ProblemReport report;
    std::string& out = report.text;
    out = "Glintwell problem report\n";
    out += ProgramSection(programName);

    Section(out, "Devices");
    const DeviceListing devices = ListWriterDevices();
    out += devices.text.empty() ? "(nothing listed)\n" : devices.text;
    // A failed listing does not stop the report: the reason goes both into the text and into
    // `devicesProblem`, and the remaining sections follow.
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
    // Without the check for an empty folder, the joined path would be the relative "simulated",
    // and the listing would show whatever the working directory holds under that name.
    if (const std::string simulated = platform::BackupsFolder(); !simulated.empty())
        ListBackups(out, Utf8FromPath(PathFromUtf8(simulated) / "simulated"));

    Section(out, "Activity log, last " + std::to_string(kReportLogLines) + " lines");
    const std::string documents = platform::DocumentsFolder();
    out += LastLogLines(Utf8FromPath(PathFromUtf8(documents) / std::string(ActivityLog::kFileName)),
                        withNames ? nullptr : &redaction);

    Section(out, "Last recording");
    out += LastRecording(false);
    Section(out, "Last recording of a simulated writer");
    out += LastRecording(true);
    // Has to come after the last section, since the folder paths written by the backup, log and
    // recording sections are replaced here too.
    if (!withNames)
        out = redaction.Folders(out);
    return report;
}

std::string SaveProblemReport(const std::string& path, const std::string& text, bool replace,
                              bool& nameTaken) {
    nameTaken = false;
    // A view of the bytes of `text`, not a copy, so `text` must outlive the save.
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // `nameTaken` can only become true when `replace` is false; a replacing save leaves it false.
    return replace ? platform::SavePrivateFileWhole(path, bytes)
                   : platform::SaveNewPrivateFileWhole(path, bytes, nameTaken);
}

// For callers that need no separate word on a taken name; the flag is dropped and only the
// returned string remains.
std::string SaveProblemReport(const std::string& path, const std::string& text, bool replace) {
    bool nameTaken = false;
    return SaveProblemReport(path, text, replace, nameTaken);
}

} // namespace glintwell
