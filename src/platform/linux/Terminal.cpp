/*
 * Asks isatty about standard error, and gives ConsoleTextScope defaulted construction and
 * destruction.
 */
#include "Terminal.h"

#include <unistd.h>

namespace glintwell::platform {

bool StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

ConsoleTextScope::ConsoleTextScope() = default;
ConsoleTextScope::~ConsoleTextScope() = default;

} // namespace glintwell::platform
