/*
 * Loads the running file's version resource into a buffer and copies out the two halves of its
 * product version. The outputs are written only on success.
 */
#include "ProgramVersion.h"

#include <windows.h>

#include <memory>
#include <new>

namespace glintwell::platform {

// Read from the version record that the running program's own file carries.
bool GetProductVersion(std::uint32_t* mostSignificant, std::uint32_t* leastSignificant) {
    char path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0)
        return false;
    // The nothrow form makes a failed allocation return false instead of throwing.
    const std::unique_ptr<char[]> record(new (std::nothrow) char[std::size_t{size} + 1]);
    if (!record || !::GetFileVersionInfoA(path, 0, size, record.get()))
        return false;
    void* fixed = nullptr;
    UINT fixedSize = 0;
    // The root block "\" is the fixed record; `fixed` points into `record`, so the buffer must
    // outlive it.
    if (!::VerQueryValueA(record.get(), "\\", &fixed, &fixedSize) || fixed == nullptr ||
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
