#include "ProgramVersion.h"

#include <windows.h>

#include <memory>
#include <new>

#include "ProgramFile.h"

namespace glintwell::platform {

// Read from the version record that the running program's own file carries, found by its
// UTF-16 path, so that a folder of any name and length serves.
bool GetProductVersion(std::uint32_t* mostSignificant, std::uint32_t* leastSignificant) {
    const std::wstring path = ProgramFilePath();
    if (path.empty())
        return false;
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return false;
    const std::unique_ptr<char[]> record(new (std::nothrow) char[std::size_t{size} + 1]);
    if (!record || !::GetFileVersionInfoW(path.c_str(), 0, size, record.get()))
        return false;
    void* fixed = nullptr;
    UINT fixedSize = 0;
    if (!::VerQueryValueW(record.get(), L"\\", &fixed, &fixedSize) || fixed == nullptr ||
        fixedSize < sizeof(VS_FIXEDFILEINFO))
        return false;
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    if (mostSignificant != nullptr)
        *mostSignificant = info->dwProductVersionMS;
    if (leastSignificant != nullptr)
        *leastSignificant = info->dwProductVersionLS;
    return true;
}

} // namespace glintwell::platform
