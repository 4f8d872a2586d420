#include <cstdio>

#include "Commands.h"

namespace glintwell::cli {

int RunLoad(int, char**) {
    std::fputs("glintwell-cli load: not available in this build yet\n", stderr);
    return kExitFailed;
}

} // namespace glintwell::cli
