#pragma once

// Files and folders for tests, on every platform.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace glintwell::test {

// A new empty folder in the system's temporary folder, removed with all it holds at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The path of `name` inside the folder, as the program takes file names.
    std::string File(const std::string& name) const;

private:
    std::filesystem::path path_;
};

// A folder at a place of the test's choosing (a name in another script on drive C:, say),
// made when missing and removed with all it holds at the end.
class MadeFolder {
public:
    explicit MadeFolder(std::filesystem::path path);
    ~MadeFolder();
    MadeFolder(const MadeFolder&) = delete;
    MadeFolder& operator=(const MadeFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The path of `name` inside the folder, as the program takes file names.
    std::string File(const std::filesystem::path& name) const;

private:
    std::filesystem::path path_;
};

// The path a UTF-8 file name stands for. (On Windows a path made straight from an 8-bit
// string takes each byte as one character, whatever the process's code page.)
std::filesystem::path PathFromUtf8(const std::string& name);

// The whole file as bytes ("" and false from Exists when it is missing).
std::string ReadFileText(const std::filesystem::path& path);
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);
// Replaces the file's contents; false on failure.
bool WriteFileText(const std::filesystem::path& path, const std::string& bytes);

// Holds a file open the way another program would that allows no one else in (an exclusive
// lock on POSIX, a handle without sharing on Windows) for as long as this object lives.
class ExclusiveHolder {
public:
    explicit ExclusiveHolder(const std::string& path);
    ~ExclusiveHolder();
    ExclusiveHolder(const ExclusiveHolder&) = delete;
    ExclusiveHolder& operator=(const ExclusiveHolder&) = delete;
    bool Held() const { return held_; }
    void Release();

private:
    bool held_ = false;
    std::intptr_t handle_ = -1;
};

// Sets (or, for a null value, removes) an environment variable of this process.
void SetEnvironment(const char* name, const char* value);

} // namespace glintwell::test
