// The operating system's version from the kernel (RtlGetVersion, which is not shimmed by
// the compatibility layer), and the standard output caught in a temporary file.

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "SystemReport.h"

namespace glintwell::platform {

// RtlGetVersion is looked up at run time in ntdll.dll; if it is missing or returns a nonzero
// status, the text names no version.
std::string OperatingSystemText() {
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    // The structure's size must be set before the call.
    info.dwOSVersionInfoSize = sizeof info;
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    const auto get = ntdll ? reinterpret_cast<RtlGetVersionFunction>(
                                 reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                           : nullptr;
    if (get == nullptr || get(&info) != 0)
        return "Windows (version unknown)";
    std::string text = "Windows " + std::to_string(info.dwMajorVersion) + "." +
                       std::to_string(info.dwMinorVersion) + " build " +
                       std::to_string(info.dwBuildNumber);
    // Wine says so through an export of its own.
    if (ntdll && GetProcAddress(ntdll, "wine_get_version"))
        text += " (Wine)";
    // GetSystemInfo would report the emulated x86 processor to a 32-bit process on 64-bit Windows.
    SYSTEM_INFO system{};
    GetNativeSystemInfo(&system);
    text += system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64   ? " x64"
            : system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64 ? " arm64"
                                                                            : "";
    return text;
}

// Points the descriptor under stdout at a temporary file while `work` runs, then reads the file
// back. If the redirection cannot be set up, `work` still runs once, its output goes where it
// normally would, and the result is empty.
std::string CaptureStandardOutput(const std::function<void()>& work) {
    std::FILE* temp = std::tmpfile();
    // Text already buffered belongs to the old destination and must leave before the descriptor
    // changes.
    std::fflush(stdout);
    const int out = _fileno(stdout);
    const int saved = temp ? _dup(out) : -1;
    if (saved < 0 || _dup2(_fileno(temp), out) < 0) {
        if (saved >= 0)
            _close(saved);
        if (temp)
            std::fclose(temp);
        work();
        return {};
    }
    work();
    // Whatever `work` left buffered must reach the temporary file before stdout is restored.
    std::fflush(stdout);
    _dup2(saved, out);
    _close(saved);
    std::string text;
    std::rewind(temp);
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, temp)) > 0)
        text.append(buffer, n);
    std::fclose(temp);
    return text;
}

} // namespace glintwell::platform
