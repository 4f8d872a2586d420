/*
 * Gives tests their files and surroundings: folders that last as long as the object that made
 * them, whole files read and written in binary, a file held against other users, and changes to
 * the environment. The folders and the holder undo their work in their destructors, so a test that
 * stops early still cleans up. SetEnvironment() does not: its change stays until it is set again.
 */
#include "TestFiles.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace glintwell::test {

TempDir::TempDir() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = base / ("glintwell-test-" + std::to_string(random()));
        std::error_code error;
        // False also when the folder already exists, so one that belongs to another run is never
        // taken over, and later deleted, by this object.
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate;
            return;
        }
    }
    std::abort(); // no test can run without its folder
}

TempDir::~TempDir() {
    // With an error code remove_all reports a failure there; an exception leaving a destructor
    // would end the whole test program.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

std::string TempDir::File(const std::string& name) const {
    return (path_ / name).string();
}

MadeFolder::MadeFolder(std::filesystem::path path) : path_(std::move(path)) {
    std::error_code error;
    std::filesystem::create_directories(path_, error);
}

// Removes the folder with all its contents, even if it was there before the constructor ran.
// Parent folders that were created stay.
MadeFolder::~MadeFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

std::string MadeFolder::File(const std::filesystem::path& name) const {
    return (path_ / name).string();
}

std::filesystem::path PathFromUtf8(const std::string& name) {
    // A path made from a u8string is read as UTF-8 on every platform, whereas a plain string on
    // Windows goes through the code page.
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string ReadFileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file gives the same empty text as an empty one.
    if (!in)
        return {};
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    const std::string text = ReadFileText(path);
    return {text.begin(), text.end()};
}

bool WriteFileText(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing first writes out what is buffered, so that a failure there still counts in the
    // result.
    out.close();
    return static_cast<bool>(out);
}

#if defined(_WIN32)

ExclusiveHolder::ExclusiveHolder(const std::string& path) {
    // The share mode 0 makes other attempts to open the file fail while this handle lives. A
    // missing file is created.
    const HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    held_ = h != INVALID_HANDLE_VALUE;
    handle_ = reinterpret_cast<std::intptr_t>(h);
}

void ExclusiveHolder::Release() {
    // Release() may be called by the test and again by the destructor; held_ keeps the handle from
    // being closed twice.
    if (held_)
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    held_ = false;
}

// On Windows an empty value removes the variable, so null and "" have the same effect here, unlike
// in the POSIX version.
void SetEnvironment(const char* name, const char* value) {
    ::_putenv_s(name, value != nullptr ? value : "");
}

#else

ExclusiveHolder::ExclusiveHolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    // This lock is advisory: it stops only those who ask for a lock themselves. LOCK_NB gives up
    // at once if another holds it, and held_ then stays false.
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        handle_ = fd;
    } else if (fd >= 0) {
        ::close(fd);
    }
}

void ExclusiveHolder::Release() {
    if (held_)
        ::close(static_cast<int>(handle_));
    held_ = false;
}

void SetEnvironment(const char* name, const char* value) {
    if (value != nullptr)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

#endif

ExclusiveHolder::~ExclusiveHolder() {
    Release();
}

} // namespace glintwell::test
