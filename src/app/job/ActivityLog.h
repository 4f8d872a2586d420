#pragma once

#include <functional>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "Clock.h"
#include "LogFile.h"

namespace glintwell {

// The activity log: "QVUpdate.log" in the user's Documents folder, to which every Load
// command appends a header line, one line per event it reports, and an "Exiting" line.
//
// The file is held exclusively while it is open, so a second holder (another Glintwell,
// or anything else that holds it) makes this one skip logging. Nothing here is ever
// reported to the user or thrown: a log that cannot be opened or written simply keeps
// nothing, and the Load command runs on.
class ActivityLog {
public:
    static constexpr std::string_view kFileName = "QVUpdate.log";

    // The folder the log is kept in, asked for at every open: the user's Documents folder
    // as the platform names it; an empty text means there is none, and nothing is logged.
    using FolderLookup = std::function<std::string()>;

    // A log kept in the folder `folder` gives, written through `file`, with time stamps
    // from `clock` and `versionText` (the program's version text) in its header lines.
    // `file` belongs to the caller and outlives the log.
    ActivityLog(LogFile& file, Clock& clock, FolderLookup folder, std::string versionText);
    // A log kept in one fixed folder.
    ActivityLog(LogFile& file, Clock& clock, const std::string& folder, std::string versionText);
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

    bool IsOpen() const { return file_.IsOpen(); }

    // The header line's title field: empty (the program has no title text of its own),
    // unless the Loads run against a simulated writer, which it then names.
    void SetTitle(std::string title) { title_ = std::move(title); }
    // That title for a simulated writer of `type`.
    static std::string SimulatedWriterTitle(std::uint32_t type) {
        return "simulated writer, type " + std::to_string(type);
    }

    // The log file's full path ("" when there is no folder).
    std::string LogPath() const;

    // "July 04, 2026  13:05:09": local time, month names of the "C" locale whatever the
    // program's locale is.
    static std::string FormatDate(Clock::TimePoint when);

    // The version as the header line shows it: the version text without its last
    // character when it is longer than one character ("2.000" gives "2.00").
    static std::string LogVersionText(std::string_view versionText);

private:
    LogFile& file_;
    Clock& clock_;
    FolderLookup folder_;
    std::string versionText_;
    std::string title_;
};

} // namespace glintwell
