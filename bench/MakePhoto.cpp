// glintwell-make-photo: writes a generated photo-like baseline JPEG, for benchmarks.
//   glintwell-make-photo OUT.jpg WIDTH HEIGHT [--grey] [--quality N]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BenchPictures.h"
#include "SyntheticJpeg.h"

// Starts from the benchmarks' photo settings in colour, lets the options override grey and
// quality, and builds the whole JPEG in memory before the output file is opened. Bad arguments end
// with status 2 and leave the output untouched; a failed write ends with 1.
int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("Usage: glintwell-make-photo OUT.jpg WIDTH HEIGHT [--grey] [--quality N]\n",
                   stderr);
        return 2;
    }
    glintwell::testing::SyntheticJpegOptions o =
        glintwell::bench::PhotoOptions(std::atoi(argv[2]), std::atoi(argv[3]), false);
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--grey") == 0) {
            o.grey = true;
        } else if (std::strcmp(argv[i], "--quality") == 0 && i + 1 < argc) {
            // Steps over the value as well; a trailing --quality without one counts as an unknown
            // option.
            o.quality = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "glintwell-make-photo: unknown option '%s'\n", argv[i]);
            return 2;
        }
    }
    // atoi gives 0 for text that is not a number, so a width of "abc" is refused here too.
    if (o.width < 1 || o.width > 65535 || o.height < 1 || o.height > 65535 || o.quality < 1 ||
        o.quality > 100) {
        std::fputs("glintwell-make-photo: size must be 1..65535, quality 1..100\n", stderr);
        return 2;
    }
    const auto jpeg = glintwell::testing::MakeSyntheticJpeg(o);
    std::FILE* f = std::fopen(argv[1], "wb");
    // fclose is checked because buffered bytes may only be written, and fail, at that point.
    if (!f || std::fwrite(jpeg.data(), 1, jpeg.size(), f) != jpeg.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "glintwell-make-photo: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %dx%d, %zu bytes\n", argv[1], o.width, o.height, jpeg.size());
    return 0;
}
