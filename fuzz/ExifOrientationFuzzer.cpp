// libFuzzer target: any bytes through the Exif orientation reader alone. The input buffer
// is exactly as long as the data, so the sanitizers catch any read past its end; the
// answer must always be one of the eight orientations.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ExifOrientation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int value = static_cast<int>(glintwell::ReadExifOrientation({data, size}));
    if (value < 1 || value > 8) {
        std::fprintf(stderr, "orientation %d is none of the eight\n", value);
        std::abort();
    }
    return 0;
}
