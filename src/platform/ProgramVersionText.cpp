#include "ProgramVersion.h"

#include "ProductVersion.h"

namespace glintwell::platform {

std::string GetProductVersionText() {
    std::uint32_t most = 0;
    std::uint32_t least = 0;
    GetProductVersion(&most, &least); // a failure leaves both halves 0
    return FormatProductVersionText(most, least);
}

} // namespace glintwell::platform
