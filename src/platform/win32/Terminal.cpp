/*
 * Asks the C runtime whether stderr's descriptor is a character device.
 */
#include "Terminal.h"

#include <cstdio>
#include <io.h>

namespace glintwell::platform {

bool StandardErrorIsTerminal() {
    return ::_isatty(::_fileno(stderr)) != 0;
}

} // namespace glintwell::platform
