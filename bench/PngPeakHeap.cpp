// glintwell-png-heap: peak heap use and time of converting a large generated PNG through
// the entry the Load job uses (libpng, row by row, into the fit), apart from the file's bytes
// and the screen raster (both allocated before the measurement starts).
//   glintwell-png-heap [WIDTH HEIGHT [rgb|rgba|interlaced]]   (default 12000 9000 rgb)

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <png.h>

#include "CPictureConverter.h"
#include "HeapCounter.h"
#include "PictureConversion.h"
#include "ScreenRaster.h"
#include "SystemDecoders.h"

namespace {

// libpng's write callback: the io pointer is the vector handed to png_set_write_fn, and each piece
// goes on its end, so the file builds up in memory.
void Append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Nothing is buffered, but a null flush function would make libpng use its default, which takes
// the io pointer for a FILE*.
void Flush(png_structp) {}

// A photo-like picture (gradients with some texture), written row by row.
std::vector<std::uint8_t> MakePng(std::uint32_t w, std::uint32_t h, bool alpha, bool interlaced) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here; the caller then gets an empty file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, Append, Flush);
    // Level 1 is the fastest compression; the default size has 12000 * 9000 * 3 = 324 million
    // bytes of pixels to get through.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, w, h, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Gives 7 passes for Adam7 and 1 otherwise. Every pass is handed all the full rows, from which
    // libpng picks the pixels it needs, so the loops below must produce the same picture each
    // time.
    const int passes = png_set_interlace_handling(png);
    const std::size_t channels = alpha ? 4 : 3;
    std::vector<std::uint8_t> row(std::size_t{w} * channels);
    for (int pass = 0; pass < passes; ++pass) {
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                std::uint8_t* p = &row[x * channels];
                // The products wrap at 32 bits and the top four bits are kept, so the grain is 0
                // to 15: x = 1, y = 0 gives 9.
                const std::uint32_t grain = (x * 2654435761u ^ y * 40503u) >> 28;
                // Near the right edge the sum can pass 255 and wraps: 254 + 15 = 269 is stored as
                // 13.
                p[0] = static_cast<std::uint8_t>(x * 255 / w + grain);
                p[1] = static_cast<std::uint8_t>(y * 255 / h + grain);
                p[2] = static_cast<std::uint8_t>((x + y) / 64);
                // Opacity falls by one every 47 columns, so a 12000 pixel wide picture goes from
                // 255 down to 0 at its last columns.
                if (alpha)
                    p[3] = static_cast<std::uint8_t>(255 - (x / 47) % 256);
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    std::uint32_t w = 12000, h = 9000;
    std::string kind = "rgb";
    if (argc >= 3) {
        w = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
        h = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    }
    if (argc >= 4)
        kind = argv[3];
    // Size comes as a pair, so a lone argument is refused; strtoul gives 0 for text without a
    // number, which is refused as well.
    if (argc == 2 || argc > 4 || w == 0 || h == 0 ||
        (kind != "rgb" && kind != "rgba" && kind != "interlaced")) {
        std::fputs("Usage: glintwell-png-heap [WIDTH HEIGHT [rgb|rgba|interlaced]]\n", stderr);
        return 2;
    }
    const std::vector<std::uint8_t> file = MakePng(w, h, kind == "rgba", kind == "interlaced");
    std::vector<std::uint8_t> raster(glintwell::kRasterBytes);
    glintwell::PictureConversion result;
    const auto start = std::chrono::steady_clock::now();
    // The converter is created inside the measured call, so its own allocation counts towards the
    // peak.
    const std::size_t peak = glintwell::bench::PeakHeapDuring([&] {
        auto converter = std::make_unique<glintwell::CPictureConverter>();
        result = glintwell::ConvertPicture(file, raster,
                                           &glintwell::platform::SystemPictureDecoders(),
                                           *converter);
    });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%u x %u %s PNG (%zu bytes): %s in %.2f s; peak heap during the conversion "
                "%zu bytes (%.2f MB), besides the file and the raster (target: well under 100 MB)\n",
                w, h, kind.c_str(), file.size(),
                result.converted ? "converted" : ("NOT converted: " + result.refusal).c_str(),
                seconds, peak, peak / 1e6);
    return result.converted ? 0 : 1;
}
