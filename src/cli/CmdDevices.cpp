/*
 * Prints a fixed notice to stderr and returns failure, ignoring its arguments.
 */
#include <cstdio>

#include "Commands.h"

namespace glintwell::cli {

int RunDevices(int, char**) {
    std::fputs("glintwell-cli devices: not available in this build yet\n", stderr);
    return kExitFailed;
}

} // namespace glintwell::cli
