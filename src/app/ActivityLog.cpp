#include "ActivityLog.h"

#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <iomanip>
#include <locale>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ProductVersion.h"

namespace glintwell {

ActivityLog::ActivityLog(Clock& clock) : clock_(clock) {}

ActivityLog::ActivityLog(Clock& clock, std::string folder)
    : clock_(clock), useDocuments_(false), folder_(std::move(folder)) {}

ActivityLog::~ActivityLog() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::string ActivityLog::DocumentsFolder() {
    // The lookup follows the user's folder settings and does not create the folder.
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}

std::string ActivityLog::LogPath() const {
    const std::string folder = useDocuments_ ? DocumentsFolder() : folder_;
    if (folder.empty())
        return {};
    return folder + QDir::separator().toLatin1() + std::string(kFileName);
}

std::string ActivityLog::FormatDate(Clock::TimePoint when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr)
        return {};
    // The month names are those of the "C" locale, whatever locale the program runs in.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::put_time(&local, "%B %d, %Y  %H:%M:%S");
    return text.str();
}

std::string ActivityLog::LogVersionText(std::string_view versionText) {
    if (versionText.size() > 1)
        versionText.remove_suffix(1);
    return std::string(versionText);
}

void ActivityLog::OpenLog() {
    if (fd_ >= 0)
        return;
    const std::string path = LogPath();
    if (path.empty() || path.find('\0') != std::string::npos)
        return;

    // Non-blocking, so that a FIFO in the log's place cannot hold the command up; only a
    // regular file is taken.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;

    // The application title field is empty: the program has no title text of its own.
    const std::string title;
    WriteLine(FormatDate(clock_.Now()) + " - " + title +
              ": Version: " + LogVersionText(GetProductVersionText()) + "\n");
}

void ActivityLog::WriteLog(std::string_view text) {
    if (fd_ < 0)
        return;
    std::string line = FormatDate(clock_.Now());
    line += " - ";
    line += text;
    line += '\n';
    WriteLine(line);
}

void ActivityLog::CloseLog() {
    if (fd_ < 0)
        return;
    WriteLine(FormatDate(clock_.Now()) + " - Exiting\n");
    ::close(fd_); // releases the lock
    fd_ = -1;
}

void ActivityLog::WriteLine(const std::string& line) {
    // Errors are dropped: the log must never stop a Load command.
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (written == 0)
            return;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // Each line is on the disk before the program goes on to show the same event.
    ::fsync(fd_);
}

} // namespace glintwell
