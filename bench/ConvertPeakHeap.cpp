// glintwell-convert-heap: the converter's peak heap use for one JPEG file, apart from the
// file's bytes and the screen raster (both allocated before the measurement starts).
//   glintwell-convert-heap PICTURE.jpg

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "CPictureConverter.h"
#include "HeapCounter.h"
#include "ScreenRaster.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: glintwell-convert-heap PICTURE.jpg\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "glintwell-convert-heap: cannot read %s\n", argv[1]);
        return 3;
    }
    const std::vector<std::uint8_t> jpeg{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
    std::vector<std::uint8_t> raster(glintwell::kRasterBytes);
    bool converted = false;
    const std::size_t peak = glintwell::bench::PeakHeapDuring([&] {
        auto converter = std::make_unique<glintwell::CPictureConverter>();
        converted = converter->Convert(jpeg, raster).ok();
    });
    std::printf("%s: %s; peak heap during Convert %zu bytes (%.2f MB), besides the file "
                "(%zu bytes) and the raster (target: under 8 MB)\n",
                argv[1], converted ? "converted" : "NOT converted", peak, peak / 1e6, jpeg.size());
    return converted ? 0 : 1;
}
