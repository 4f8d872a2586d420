#include <cerrno>
#include <cstdio>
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

// Writes `data` to a new temporary file beside `path` ("NAME.tmp" and up to six digits),
// created with `mode` (the umask applies), on the disk when this returns; returns "" and its
// name, or the reason for failing (nothing left behind).
std::string WriteTemporary(const std::string& path, std::span<const std::uint8_t> data, mode_t mode,
                           std::string& temporary) {
    if (path.empty() || path.find('\0') != std::string::npos)
        return "not a usable file name";
    std::random_device random;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = path + ".tmp" + std::to_string(random() % 1000000u);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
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
    return {};
}

// Gives `temporary` the name `path` unless that name is taken; false with errno set.
bool RenameNoReplace(const std::string& temporary, const std::string& path) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // A file system (or kernel) that cannot rename without replacing: a second link, which
    // fails just the same when the name is taken, and the temporary name let go.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    if (::link(temporary.c_str(), path.c_str()) != 0)
        return false;
    ::unlink(temporary.c_str());
    return true;
}

// Puts the folder holding `path` on the disk, so that a name given by a rename survives a
// power cut; false with errno set (EINVAL: a file system that has nothing to sync there).
bool SyncFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return synced;
}

// The usual permissions (0666 less the umask), or the owner's alone (0600).
std::string SaveWhole(const std::string& path, std::span<const std::uint8_t> data, mode_t mode) {
    std::string temporary;
    if (std::string problem = WriteTemporary(path, data, mode, temporary); !problem.empty())
        return problem;
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string renameProblem = SystemError();
        ::unlink(temporary.c_str());
        return renameProblem;
    }
    if (!SyncFolderOf(path) && errno != EINVAL)
        return SystemError();
    return {};
}

std::string SaveNewWhole(const std::string& path, std::span<const std::uint8_t> data,
                         bool& nameTaken, mode_t mode) {
    nameTaken = false;
    std::string temporary;
    if (std::string problem = WriteTemporary(path, data, mode, temporary); !problem.empty())
        return problem;
    if (!RenameNoReplace(temporary, path)) {
        nameTaken = errno == EEXIST;
        const std::string renameProblem = SystemError();
        ::unlink(temporary.c_str());
        return renameProblem;
    }
    if (!SyncFolderOf(path) && errno != EINVAL)
        return SystemError();
    return {};
}

} // namespace

std::string SaveFileWhole(const std::string& path, std::span<const std::uint8_t> data) {
    return SaveWhole(path, data, 0666);
}

std::string SaveNewFileWhole(const std::string& path, std::span<const std::uint8_t> data,
                             bool& nameTaken) {
    return SaveNewWhole(path, data, nameTaken, 0600);
}

std::string SavePrivateFileWhole(const std::string& path, std::span<const std::uint8_t> data) {
    return SaveWhole(path, data, 0600);
}

std::string SaveNewPrivateFileWhole(const std::string& path, std::span<const std::uint8_t> data,
                                    bool& nameTaken) {
    return SaveNewWhole(path, data, nameTaken, 0600);
}

} // namespace glintwell::platform
