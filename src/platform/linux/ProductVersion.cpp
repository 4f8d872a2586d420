#include "ProgramVersion.h"

#include "BuildVersion.h"

namespace glintwell::platform {

// Linux program files carry no version record: the numbers are compiled in from the
// build's project version.
bool GetProductVersion(std::uint32_t* mostSignificant, std::uint32_t* leastSignificant) {
    constexpr std::uint32_t kMost = (std::uint32_t{GLINTWELL_VERSION_MAJOR} << 16) |
                                    (std::uint32_t{GLINTWELL_VERSION_MINOR} & 0xFFFFu);
    constexpr std::uint32_t kLeast = (std::uint32_t{GLINTWELL_VERSION_PATCH} << 16) |
                                     (std::uint32_t{GLINTWELL_VERSION_TWEAK} & 0xFFFFu);
    if (mostSignificant != nullptr)
        *mostSignificant = kMost;
    if (leastSignificant != nullptr)
        *leastSignificant = kLeast;
    return true;
}

} // namespace glintwell::platform
