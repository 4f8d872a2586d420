#include <windows.h>

#include <algorithm>

#include "ProcessText.h"
#include "SystemFiles.h"

namespace glintwell::platform {
namespace {

std::string SystemError(DWORD code) {
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 && text != nullptr ? std::string(text, length)
                                                        : "error " + std::to_string(code);
    if (text != nullptr)
        ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message;
}

std::wstring FolderOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return L".";
    if (slash == 0 || (slash == 2 && path[1] == ':'))
        return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

// Writes `data` to a new temporary file in `target`'s folder, on the disk when this
// returns; "" and its name, or the reason for failing (nothing left behind).
std::string WriteTemporary(const std::wstring& target, std::span<const std::uint8_t> data,
                           wchar_t (&temporary)[MAX_PATH]) {
    // A new file of a unique name in the target's folder (created by the call).
    if (::GetTempFileNameW(FolderOf(target).c_str(), L"gw", 0, temporary) == 0)
        return SystemError(::GetLastError());
    const HANDLE h = ::CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        ::DeleteFileW(temporary);
        return SystemError(code);
    }
    bool written = true;
    while (written && !data.empty()) {
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
        DWORD done = 0;
        written = ::WriteFile(h, data.data(), ask, &done, nullptr) && done > 0;
        if (written)
            data = data.subspan(done);
    }
    written = written && ::FlushFileBuffers(h);
    const DWORD code = written ? 0 : ::GetLastError();
    ::CloseHandle(h);
    if (!written) {
        ::DeleteFileW(temporary);
        return SystemError(code);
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
    wchar_t temporary[MAX_PATH] = {};
    if (std::string problem = WriteTemporary(target, data, temporary); !problem.empty())
        return problem;
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!::MoveFileExW(temporary, target.c_str(), flags)) {
        const DWORD moveCode = ::GetLastError();
        ::DeleteFileW(temporary);
        nameTaken = !replace && (moveCode == ERROR_ALREADY_EXISTS || moveCode == ERROR_FILE_EXISTS);
        return SystemError(moveCode);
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
