/*
 * Appends dated lines to a text log through the LogFile it is given. OpenLog writes the header,
 * WriteLog one line per call, and CloseLog the exit line before closing. The open state lives only
 * in that LogFile, so after a failed open the later calls do nothing. A title must be set before
 * OpenLog, the one place that writes it.
 */
#include "ActivityLog.h"

#include <ctime>
#include <filesystem>
#include <iomanip>
#include <locale>
#include <sstream>

#include "LocalTime.h"

namespace glintwell {

ActivityLog::ActivityLog(LogFile& file, Clock& clock, FolderLookup folder, std::string versionText)
    : file_(file), clock_(clock), folder_(std::move(folder)), versionText_(std::move(versionText)) {
}

// The lambda holds its own copy of the folder text, so the caller's string need not outlive the
// log.
ActivityLog::ActivityLog(LogFile& file, Clock& clock, const std::string& folder,
                         std::string versionText)
    : ActivityLog(file, clock, FolderLookup([folder] { return folder; }), std::move(versionText)) {}

ActivityLog::~ActivityLog() {
    file_.Close();
}

std::string ActivityLog::LogPath() const {
    const std::string folder = folder_ ? folder_() : std::string();
    if (folder.empty())
        return {};
    return folder + static_cast<char>(std::filesystem::path::preferred_separator) +
           std::string(kFileName);
}

std::string ActivityLog::FormatDate(Clock::TimePoint when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    // A time that cannot be converted gives an empty date, and the log line then starts with " -
    // ".
    if (!ToLocalTime(seconds, local))
        return {};
    // The month names are those of the "C" locale, whatever locale the program runs in.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::put_time(&local, "%B %d, %Y  %H:%M:%S");
    return text.str();
}

std::string ActivityLog::LogVersionText(std::string_view versionText) {
    // The size check also keeps remove_suffix off an empty text, where it would be undefined.
    if (versionText.size() > 1)
        versionText.remove_suffix(1);
    return std::string(versionText);
}

void ActivityLog::OpenLog() {
    // A second call while open adds no second header.
    if (file_.IsOpen())
        return;
    const std::string path = LogPath();
    if (path.empty() || path.find('\0') != std::string::npos || !file_.Open(path))
        return;

    // The application title field is empty (see SetTitle). Errors while writing are
    // dropped: the log must never stop a Load command.
    file_.Append(FormatDate(clock_.Now()) + " - " + title_ +
                 ": Version: " + LogVersionText(versionText_) + "\n");
}

void ActivityLog::WriteLog(std::string_view text) {
    if (!file_.IsOpen())
        return;
    std::string line = FormatDate(clock_.Now());
    line += " - ";
    line += text;
    line += '\n';
    file_.Append(line);
}

void ActivityLog::CloseLog() {
    if (!file_.IsOpen())
        return;
    file_.Append(FormatDate(clock_.Now()) + " - Exiting\n");
    file_.Close();
}

} // namespace glintwell
