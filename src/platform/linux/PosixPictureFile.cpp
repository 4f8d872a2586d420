#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SystemDecoders.h"
#include "SystemFiles.h"

namespace glintwell::platform {
namespace {

class PosixPictureFile final : public PictureFile {
public:
    ~PosixPictureFile() override { Close(); }

    // Only an existing regular file is opened: a folder, a device or a pipe is not a
    // picture, and a pipe must not hold the command up.
    bool Open(const std::string& name) override {
        Close();
        if (name.empty() || name.find('\0') != std::string::npos)
            return false;
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            return false;
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            return false;
        }
        fd_ = fd;
        return true;
    }

    bool Length(std::uint64_t& length) override {
        struct stat info {};
        if (fd_ < 0 || ::fstat(fd_, &info) != 0 || info.st_size < 0)
            return false;
        length = static_cast<std::uint64_t>(info.st_size);
        return true;
    }

    std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
        std::size_t total = 0;
        while (fd_ >= 0 && total < count) {
            const ssize_t got = ::read(fd_, buffer + total, count - total);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (got == 0)
                break;
            total += static_cast<std::size_t>(got);
        }
        return total;
    }

    void Close() override {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    const PictureDecoders* Decoders() const override { return &SystemPictureDecoders(); }

private:
    int fd_ = -1;
};

} // namespace

std::unique_ptr<PictureFile> NewPictureFile() {
    return std::make_unique<PosixPictureFile>();
}

} // namespace glintwell::platform
