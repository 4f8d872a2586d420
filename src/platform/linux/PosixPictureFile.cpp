/*
 * Reads a picture file through a POSIX descriptor, one file at a time. Open either leaves a
 * regular file in fd_ or puts the reason, worded for the user, in failure_ and returns false.
 * Length and Read then work on that descriptor, Read going on from where the last one ended, until
 * Close or the destructor gives it back. An fd_ of -1 means that nothing is open.
 */
#include <cerrno>
#include <string>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SystemDecoders.h"
#include "SystemFiles.h"

namespace glintwell::platform {
namespace {

// Why open() refused a file, for the user.
std::string OpenErrorText(int error) {
    switch (error) {
    case ENOENT:
        return "there is no file of that name";
    case ENOTDIR:
        return "a part of its path is a file, not a folder";
    case EACCES:
    case EPERM:
        return "you have no permission to read it";
    case ENAMETOOLONG:
        return "the path is too long";
    case ELOOP:
        return "its path has too many symbolic links";
    case EISDIR:
        return "it is a folder, not a file";
    case ETXTBSY:
    case EBUSY:
        return "another program is using it";
    default:
        return "the system refused to open it (error " + std::to_string(error) + ")";
    }
}

class PosixPictureFile final : public PictureFile {
public:
    ~PosixPictureFile() override { Close(); }

    // Only an existing regular file is opened: a folder, a device or a pipe is not a
    // picture, and a pipe must not hold the command up.
    bool Open(const std::string& name) override {
        // The earlier file goes first, so a refused Open leaves nothing open rather than the
        // previous picture.
        Close();
        failure_.clear();
        if (name.empty())
            return Refuse("no file name was given");
        // c_str() would end at the zero, and open() would get a shorter name, perhaps that of
        // another file.
        if (name.find('\0') != std::string::npos)
            return Refuse("the name holds a zero character, which no file name can");
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            return Refuse(OpenErrorText(errno));
        struct stat info {};
        // Asked of the descriptor, not the name, so the file checked is the very one that will be
        // read.
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            return Refuse(S_ISDIR(info.st_mode) ? "it is a folder, not a file"
                                                : "it is a device or a pipe, not a file");
        }
        fd_ = fd;
        return true;
    }

    std::string OpenFailure() const override { return failure_; }

    bool Length(std::uint64_t& length) override {
        struct stat info {};
        if (fd_ < 0 || ::fstat(fd_, &info) != 0 || info.st_size < 0)
            return false;
        length = static_cast<std::uint64_t>(info.st_size);
        return true;
    }

    std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
        std::size_t total = 0;
        // read() may give less than asked: of 100 bytes, 60 and then 40 still return 100. End of
        // file and an error both end the loop with the bytes so far, so a short total does not
        // tell which it was.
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
        // Makes a second Close do nothing; the old number may by then belong to another
        // descriptor.
        fd_ = -1;
    }

    const PictureDecoders* Decoders() const override { return &SystemPictureDecoders(); }

private:
    bool Refuse(std::string why) {
        failure_ = std::move(why);
        return false;
    }

    int fd_ = -1;
    std::string failure_;
};

} // namespace

std::unique_ptr<PictureFile> NewPictureFile() {
    return std::make_unique<PosixPictureFile>();
}

} // namespace glintwell::platform
