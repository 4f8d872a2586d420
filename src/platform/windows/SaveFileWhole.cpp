#include <windows.h>

#include <algorithm>
#include <random>
#include <string>

#include "ProcessText.h"
#include "SystemErrorText.h"
#include "SystemFiles.h"

namespace glintwell::platform {
namespace {

// Writes `data` to a new temporary file beside `target` ("NAME.tmp" and up to six digits,
// as on every platform, so that a folder can tell its own leftovers), on the disk when this
// returns; "" and its name, or the reason for failing (nothing left behind).
std::string WriteTemporary(const std::wstring& target, std::span<const std::uint8_t> data,
                           std::wstring& temporary) {
    std::random_device random;
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD code = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = target + L".tmp" + std::to_wstring(random() % 1000000u);
        h = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            code = ::GetLastError();
            if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS)
                return SystemErrorText(code);
        }
    }
    if (h == INVALID_HANDLE_VALUE)
        return SystemErrorText(code);
    bool written = true;
    while (written && !data.empty()) {
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
        DWORD done = 0;
        written = ::WriteFile(h, data.data(), ask, &done, nullptr) && done > 0;
        if (written)
            data = data.subspan(done);
    }
    written = written && ::FlushFileBuffers(h);
    code = written ? 0 : ::GetLastError();
    ::CloseHandle(h);
    if (!written) {
        ::DeleteFileW(temporary.c_str());
        return SystemErrorText(code);
    }
    return {};
}

// Moves the temporary file to `path`, replacing a file there or (without `replace`) failing
// with `nameTaken` set when there is one.
std::string SaveWhole(const std::string& path, std::span<const std::uint8_t> data, bool replace,
                      bool& nameTaken) {
    nameTaken = false;
    if (path.empty() || path.find('\0') != std::string::npos)
        return "not a usable file name";
    // The system's calls take the names in UTF-16, whatever script they are in.
    const std::wstring target = WideFromProcessText(path);
    std::wstring temporary;
    if (std::string problem = WriteTemporary(target, data, temporary); !problem.empty())
        return problem;
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    // Written through: the new name is on the disk when the move returns.
    if (!::MoveFileExW(temporary.c_str(), target.c_str(), flags)) {
        const DWORD moveCode = ::GetLastError();
        ::DeleteFileW(temporary.c_str());
        nameTaken = !replace && (moveCode == ERROR_ALREADY_EXISTS || moveCode == ERROR_FILE_EXISTS);
        return SystemErrorText(moveCode);
    }
    return {};
}

} // namespace

std::string SaveFileWhole(const std::string& path, std::span<const std::uint8_t> data) {
    bool nameTaken = false;
    return SaveWhole(path, data, true, nameTaken);
}

std::string SaveNewFileWhole(const std::string& path, std::span<const std::uint8_t> data,
                             bool& nameTaken) {
    return SaveWhole(path, data, false, nameTaken);
}

// The user's profile folders keep other users out; a file takes its folder's rules.
std::string SavePrivateFileWhole(const std::string& path, std::span<const std::uint8_t> data) {
    return SaveFileWhole(path, data);
}

std::string SaveNewPrivateFileWhole(const std::string& path, std::span<const std::uint8_t> data,
                                    bool& nameTaken) {
    return SaveNewFileWhole(path, data, nameTaken);
}

} // namespace glintwell::platform
