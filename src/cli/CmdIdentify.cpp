#include <cstdio>

#include "Commands.h"

namespace glintwell::cli {

int RunIdentify(int, char**) {
    std::fputs("glintwell-cli identify: not available in this build yet\n", stderr);
    return kExitFailed;
}

} // namespace glintwell::cli
