/*
 * Reads picture files from disk and turns each refusal to open one into a phrase for the user.
 * Open checks the name, asks the system for the file and, on failure, stores the reason that
 * OpenFailure returns; a successful Open leaves a handle that Length and Read use until Close, the
 * next Open or destruction. Without an open handle, Length returns false and Read returns 0.
 * Decoders hands out the platform's shared decoders and needs no open file.
 */
#include <windows.h>

#include <string>
#include <utility>

#include "ProcessText.h"
#include "SystemDecoders.h"
#include "SystemFiles.h"

namespace glintwell::platform {
namespace {

// "X:" when `wide` starts with a drive letter that names no drive, else "".
std::string MissingDrive(const std::wstring& wide) {
    if (wide.size() < 2 || wide[1] != L':' || !((wide[0] >= L'A' && wide[0] <= L'Z') ||
                                                (wide[0] >= L'a' && wide[0] <= L'z')))
        return {};
    // The root is spelled with its backslash, since "Q:" alone means that drive's current folder.
    const wchar_t root[] = {wide[0], L':', L'\\', L'\0'};
    if (::GetDriveTypeW(root) != DRIVE_NO_ROOT_DIR)
        return {};
    return std::string{static_cast<char>(wide[0] & 0x7F), ':'};
}

// Why CreateFileW refused `wide` with `error`, for the user.
std::string OpenErrorText(DWORD error, const std::wstring& wide) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        return "there is no file of that name";
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: {
        // A missing drive can lie behind these codes as well as a missing folder, so the drive is
        // checked before the folder is blamed.
        const std::string drive = MissingDrive(wide);
        if (!drive.empty())
            return "there is no drive " + drive;
        return "the folder it names does not exist";
    }
    case ERROR_ACCESS_DENIED: {
        // CreateFileW without FILE_FLAG_BACKUP_SEMANTICS also answers access denied for a folder,
        // so the attributes tell the two cases apart.
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return "it is a folder, not a file";
        return "you have no permission to read it";
    }
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return "another program is using it; close it there and try again";
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
        return "it is not a valid file name";
    case ERROR_FILENAME_EXCED_RANGE:
        return "the path is too long";
    case ERROR_NOT_READY:
        return "its drive is not ready";
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return "its network place cannot be reached";
    default:
        return "the system refused to open it (error " + std::to_string(error) + ")";
    }
}

// Opened for reading with no sharing, so a file that another program has open is not taken
// (nor changed by it while it is read).
class Win32PictureFile final : public PictureFile {
public:
    ~Win32PictureFile() override { Close(); }

    bool Open(const std::string& name) override {
        Close();
        // A reason from an earlier attempt must not outlive it.
        failure_.clear();
        if (name.empty())
            return Refuse("no file name was given");
        // c_str() would in effect end at the zero, and a different, shorter name would be opened.
        if (name.find('\0') != std::string::npos)
            return Refuse("the name holds a zero character, which no file name can");
        // Opened by its UTF-16 name; a name of MAX_PATH characters or more is not a name
        // the system's plain file calls take.
        const std::wstring wide = WideFromProcessText(name);
        if (wide.empty())
            return Refuse("its name is not text this system can read");
        // MAX_PATH is 260 and counts the terminating zero, so 259 characters still pass.
        if (wide.size() >= MAX_PATH)
            return Refuse("the path is too long: it has " + std::to_string(wide.size()) +
                          " characters, and at most " + std::to_string(MAX_PATH - 1) +
                          " can be opened");
        const HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return Refuse(OpenErrorText(::GetLastError(), wide));
        // Only a file on a disk: not a console, a pipe or a device.
        if (::GetFileType(h) != FILE_TYPE_DISK) {
            ::CloseHandle(h);
            return Refuse("it is a device or a pipe, not a file");
        }
        handle_ = h;
        return true;
    }

    std::string OpenFailure() const override { return failure_; }

    bool Length(std::uint64_t& length) override {
        LARGE_INTEGER size{};
        if (handle_ == INVALID_HANDLE_VALUE || !::GetFileSizeEx(handle_, &size) ||
            size.QuadPart < 0)
            return false;
        length = static_cast<std::uint64_t>(size.QuadPart);
        return true;
    }

    // Keeps reading until `count` bytes are in, the file ends or an error occurs. A short total
    // does not tell the last two apart.
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
        std::size_t total = 0;
        while (handle_ != INVALID_HANDLE_VALUE && total < count) {
            // ReadFile counts in a 32-bit DWORD, so a larger request is split into pieces of at
            // most 1 GiB.
            const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(count - total, 1u << 30));
            DWORD got = 0;
            if (!::ReadFile(handle_, buffer + total, ask, &got, nullptr) || got == 0)
                break;
            total += got;
        }
        return total;
    }

    void Close() override {
        if (handle_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle_);
        // Cleared so that a second Close, from Open or the destructor, does not close the handle
        // again.
        handle_ = INVALID_HANDLE_VALUE;
    }

    const PictureDecoders* Decoders() const override { return &SystemPictureDecoders(); }

private:
    // Returns false so that Open can store the reason and fail in one statement.
    bool Refuse(std::string why) {
        failure_ = std::move(why);
        return false;
    }

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::string failure_;
};

} // namespace

std::unique_ptr<PictureFile> NewPictureFile() {
    return std::make_unique<Win32PictureFile>();
}

} // namespace glintwell::platform
