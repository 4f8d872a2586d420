#include <windows.h>

#include "ProcessText.h"
#include "SystemDecoders.h"
#include "SystemFiles.h"

namespace glintwell::platform {
namespace {

// Opened for reading with no sharing, so a file that another program has open is not taken
// (nor changed by it while it is read).
class Win32PictureFile final : public PictureFile {
public:
    ~Win32PictureFile() override { Close(); }

    bool Open(const std::string& name) override {
        Close();
        if (name.empty() || name.find('\0') != std::string::npos)
            return false;
        // Opened by its UTF-16 name; a name of MAX_PATH characters or more is not a name
        // the system's plain file calls take.
        const std::wstring wide = WideFromProcessText(name);
        if (wide.empty() || wide.size() >= MAX_PATH)
            return false;
        const HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        // Only a file on a disk: not a console, a pipe or a device.
        if (::GetFileType(h) != FILE_TYPE_DISK) {
            ::CloseHandle(h);
            return false;
        }
        handle_ = h;
        return true;
    }

    bool Length(std::uint64_t& length) override {
        LARGE_INTEGER size{};
        if (handle_ == INVALID_HANDLE_VALUE || !::GetFileSizeEx(handle_, &size) ||
            size.QuadPart < 0)
            return false;
        length = static_cast<std::uint64_t>(size.QuadPart);
        return true;
    }

    std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
        std::size_t total = 0;
        while (handle_ != INVALID_HANDLE_VALUE && total < count) {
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
        handle_ = INVALID_HANDLE_VALUE;
    }

    const PictureDecoders* Decoders() const override { return &SystemPictureDecoders(); }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

} // namespace

std::unique_ptr<PictureFile> NewPictureFile() {
    return std::make_unique<Win32PictureFile>();
}

} // namespace glintwell::platform
