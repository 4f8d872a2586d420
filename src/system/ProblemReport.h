#pragma once

// A problem report: one text file a user can send when the writer did not take a picture as
// it should, with what a maintainer needs to see: the program and the system, the writers
// the system sees, the backups, the end of the activity log and the newest recordings of a
// job on the writer and on a simulated one. Unless the user asks for names, it holds no name
// of theirs: the home folder is written as "~" (%USERPROFILE% on Windows) and each picture
// named in the log as "picture 1.jpg", "picture 2.png" and so on.
// The command-line tool writes it with `report`; the windows with "Save Problem Report...".

#include <cstddef>
#include <string>

namespace glintwell {

inline constexpr std::size_t kReportLogLines = 50;
// A longer recording goes in with its middle left out, and a line that says so.
inline constexpr std::size_t kReportRecordingBytes = std::size_t{2} << 20;
// What the windows offer to save it as, in the Documents folder.
inline constexpr char kProblemReportFileName[] = "glintwell-report.txt";

struct ProblemReport {
    std::string text;
    // Why no writer was found or none could be listed ("" when one was).
    std::string devicesProblem;
};

// The report, written by the program `programName` ("glintwell-cli", "glintwell"); with
// `withNames`, folders and pictures go in by their full names.
ProblemReport MakeProblemReport(const std::string& programName, bool withNames = false);

// Writes `text` to `path` (UTF-8) as a file only the user may read, whole or not at all.
// An existing file is replaced only with `replace`; otherwise `nameTaken` is set and the
// save fails. "" or the reason.
std::string SaveProblemReport(const std::string& path, const std::string& text,
                              bool replace = true);
std::string SaveProblemReport(const std::string& path, const std::string& text, bool replace,
                              bool& nameTaken);

} // namespace glintwell
