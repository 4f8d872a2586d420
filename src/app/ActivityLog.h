#pragma once

#include <string>
#include <string_view>

#include "Clock.h"

namespace glintwell {

// The activity log: "QVUpdate.log" in the user's Documents folder, to which every Load
// command appends a header line, one line per event it reports, and an "Exiting" line.
//
// The file is held with an exclusive advisory lock while it is open, so a second holder
// (another Glintwell, or anything else that locks it) makes this one skip logging. Nothing
// here is ever reported to the user or thrown: a log that cannot be opened or written
// simply keeps nothing, and the Load command runs on.
class ActivityLog {
public:
    static constexpr std::string_view kFileName = "QVUpdate.log";

    // The time stamps come from `clock`.
    explicit ActivityLog(Clock& clock = Clock::System());
    // A log kept in `folder` instead of the Documents folder (an empty text means no
    // folder: nothing is logged).
    ActivityLog(Clock& clock, std::string folder);
    // Closes the file if it is still open, without an exit line.
    ~ActivityLog();
    ActivityLog(const ActivityLog&) = delete;
    ActivityLog& operator=(const ActivityLog&) = delete;

    // Opens the log for appending and writes the header line. On any failure the log
    // stays closed.
    void OpenLog();
    // Appends one event line when the log is open; does nothing otherwise.
    void WriteLog(std::string_view text);
    // Appends the exit line and closes the file when the log is open; the log is closed
    // afterwards in every case.
    void CloseLog();

    bool IsOpen() const { return fd_ >= 0; }

    // The log file's full path ("" when the folder cannot be had).
    std::string LogPath() const;

    // The user's Documents folder as the platform names it, never created here; "" when
    // there is none.
    static std::string DocumentsFolder();

    // "July 04, 2026  13:05:09": local time, month names of the "C" locale whatever the
    // program's locale is.
    static std::string FormatDate(Clock::TimePoint when);

    // The version as the header line shows it: the version text without its last
    // character when it is longer than one character ("2.000" gives "2.00").
    static std::string LogVersionText(std::string_view versionText);

private:
    void WriteLine(const std::string& line);

    Clock& clock_;
    bool useDocuments_ = true;
    std::string folder_;
    int fd_ = -1;
};

} // namespace glintwell
