#include <windows.h>

#include "ProcessText.h"
#include "SystemFiles.h"

namespace glintwell::platform {
namespace {

// Opened for writing with no sharing (the open fails while another program has the file
// open), created when missing, written at its end; bytes go out as they are (the programs'
// texts are in the process's code page, UTF-8 where the system honours the manifest).
class Win32LogFile final : public LogFile {
public:
    ~Win32LogFile() override { Close(); }

    bool Open(const std::string& path) override {
        Close();
        if (path.empty() || path.find('\0') != std::string::npos)
            return false;
        const HANDLE h = ::CreateFileW(WideFromProcessText(path).c_str(), GENERIC_WRITE, 0,
                                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        if (::GetFileType(h) != FILE_TYPE_DISK ||
            ::SetFilePointer(h, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER) {
            ::CloseHandle(h);
            return false;
        }
        handle_ = h;
        return true;
    }

    bool Append(std::string_view bytes) override {
        while (handle_ != INVALID_HANDLE_VALUE && !bytes.empty()) {
            const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD written = 0;
            if (!::WriteFile(handle_, bytes.data(), ask, &written, nullptr) || written == 0)
                return false;
            bytes.remove_prefix(written);
        }
        return handle_ != INVALID_HANDLE_VALUE && ::FlushFileBuffers(handle_) != 0;
    }

    void Close() override {
        if (handle_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

    bool IsOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

} // namespace

std::unique_ptr<LogFile> NewLogFile() {
    return std::make_unique<Win32LogFile>();
}

} // namespace glintwell::platform
