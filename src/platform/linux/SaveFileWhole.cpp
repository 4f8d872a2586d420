#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "SystemFiles.h"

namespace glintwell::platform {
namespace {

std::string SystemError() {
    return std::strerror(errno);
}

// Writes all of `data`; false on an error (errno tells which).
bool WriteAll(int fd, std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data = data.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

std::string SaveFileWhole(const std::string& path, std::span<const std::uint8_t> data) {
    if (path.empty() || path.find('\0') != std::string::npos)
        return "not a usable file name";
    // A new file beside the target, created with the usual permissions (the umask applies).
    std::random_device random;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = path + ".tmp" + std::to_string(random() % 1000000u);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST)
            return SystemError();
    }
    if (fd < 0)
        return SystemError();

    const bool written = WriteAll(fd, data) && ::fsync(fd) == 0;
    const std::string problem = written ? std::string() : SystemError();
    if (::close(fd) != 0 && written) {
        const std::string closeProblem = SystemError();
        ::unlink(temporary.c_str());
        return closeProblem;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return problem;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string renameProblem = SystemError();
        ::unlink(temporary.c_str());
        return renameProblem;
    }
    return {};
}

} // namespace glintwell::platform
