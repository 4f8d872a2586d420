#include "Terminal.h"

#include <cstdio>
#include <io.h>
#include <windows.h>

namespace glintwell::platform {

bool StandardErrorIsTerminal() {
    return ::_isatty(::_fileno(stderr)) != 0;
}

ConsoleTextScope::ConsoleTextScope() {
    // 0 when the process has no console (output to a file or a pipe takes the bytes as
    // they are).
    const UINT console = ::GetConsoleOutputCP();
    const UINT process = ::GetACP();
    if (console != 0 && console != process && ::SetConsoleOutputCP(process))
        previousCodePage_ = console;
}

ConsoleTextScope::~ConsoleTextScope() {
    if (previousCodePage_ != 0) {
        std::fflush(stdout);
        std::fflush(stderr);
        ::SetConsoleOutputCP(previousCodePage_);
    }
}

} // namespace glintwell::platform
