#include <cstdio>

#include "Commands.h"

namespace glintwell::cli {

int RunConvert(int, char**) {
    std::fputs("glintwell-cli convert: not available in this build yet\n", stderr);
    return kExitFailed;
}

} // namespace glintwell::cli
