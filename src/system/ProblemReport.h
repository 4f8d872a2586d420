#pragma once

// A problem report: one text file a user can send when the writer did not take a picture as
// it should, with what a maintainer needs to see: the program and the system, the writers
// the system sees, the backups, the end of the activity log and the last job's recording.
// The command-line tool writes it with `report`; the windows with "Save Problem Report...".

#include <cstddef>
#include <string>

namespace glintwell {

inline constexpr std::size_t kReportLogLines = 50;
// What the windows offer to save it as, in the Documents folder.
inline constexpr char kProblemReportFileName[] = "glintwell-report.txt";

struct ProblemReport {
    std::string text;
    // Why no writer was found or none could be listed ("" when one was).
    std::string devicesProblem;
};

// The report, written by the program `programName` ("glintwell-cli", "glintwell").
ProblemReport MakeProblemReport(const std::string& programName);

// Writes `text` to `path` (UTF-8), replacing it only when complete; "" or the reason.
std::string SaveProblemReport(const std::string& path, const std::string& text);

} // namespace glintwell
