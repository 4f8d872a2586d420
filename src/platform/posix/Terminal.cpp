/*
 * Reports whether standard error is a terminal, by asking isatty.
 */
#include "Terminal.h"

#include <unistd.h>

namespace glintwell::platform {

bool StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

} // namespace glintwell::platform
