#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SystemFiles.h"

namespace glintwell::platform {
namespace {

// Held with an exclusive advisory lock while open, which is how a second holder is told.
class PosixLogFile final : public LogFile {
public:
    ~PosixLogFile() override { Close(); }

    bool Open(const std::string& path) override {
        Close();
        if (path.empty() || path.find('\0') != std::string::npos)
            return false;
        // Non-blocking, so that a FIFO in the log's place cannot hold the command up; only
        // a regular file is taken.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
        if (fd < 0)
            return false;
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
            ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;
        }
        fd_ = fd;
        return true;
    }

    bool Append(std::string_view bytes) override {
        const char* data = bytes.data();
        std::size_t left = bytes.size();
        while (fd_ >= 0 && left > 0) {
            const ssize_t written = ::write(fd_, data, left);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            if (written == 0)
                return false;
            data += written;
            left -= static_cast<std::size_t>(written);
        }
        return fd_ >= 0 && ::fsync(fd_) == 0;
    }

    void Close() override {
        if (fd_ >= 0)
            ::close(fd_); // releases the lock
        fd_ = -1;
    }

    bool IsOpen() const override { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace

std::unique_ptr<LogFile> NewLogFile() {
    return std::make_unique<PosixLogFile>();
}

} // namespace glintwell::platform
