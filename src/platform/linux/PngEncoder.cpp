// The screen raster as a PNG through libpng, encoded once into a growing buffer.

#include "PngEncoder.h"

#include <csetjmp>
#include <new>
#include <string>
#include <vector>

#include <png.h>

#include "ScreenRaster.h"

namespace glintwell::platform {
namespace {

// The PNG is for a person to look at, not to keep: zlib's fastest level with each row
// predicted from the pixel to its left. On photographs fitted to the screen this encodes
// about ten times faster than level 6 with libpng's adaptive filters, for a file about a
// fifth larger.
constexpr int kZlibLevel = 1;
constexpr int kRowFilter = PNG_FILTER_SUB;

// Everything one encode owns; libpng reports errors through longjmp, so nothing with a
// destructor is made after setjmp.
struct Context {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<std::uint8_t>* out = nullptr;
    bool noMemory = false;
    std::string problem;
    ~Context() {
        if (png != nullptr)
            png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    }
};

void Append(png_structp png, png_bytep data, png_size_t length) {
    auto* c = static_cast<Context*>(png_get_io_ptr(png));
    try {
        c->out->insert(c->out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        c->noMemory = true;
    }
    if (c->noMemory)
        png_error(png, "out of memory");
}

void Flush(png_structp) {}

[[noreturn]] void ExitOnError(png_structp png, png_const_charp message) {
    auto* c = static_cast<Context*>(png_get_error_ptr(png));
    c->problem = message;
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// `pixels`: `height` rows of `width` pixels, three bytes each, blue first when `bgr`.
bool Encode(Context& c, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
            bool bgr) {
    if (setjmp(png_jmpbuf(c.png)) != 0)
        return false;
    png_set_write_fn(c.png, &c, Append, Flush);
    png_set_IHDR(c.png, c.info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(c.png, kZlibLevel);
    png_set_filter(c.png, PNG_FILTER_TYPE_BASE, kRowFilter);
    png_write_info(c.png, c.info);
    if (bgr)
        png_set_bgr(c.png);
    for (std::uint32_t y = 0; y < height; ++y)
        png_write_row(c.png, pixels + std::size_t{y} * width * 3);
    png_write_end(c.png, nullptr);
    return true;
}

std::string EncodePixels(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                         bool bgr, std::vector<std::uint8_t>& png) {
    Context c;
    c.out = &png;
    c.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &c, ExitOnError, IgnoreWarning);
    if (c.png != nullptr)
        c.info = png_create_info_struct(c.png);
    if (c.png == nullptr || c.info == nullptr)
        return "could not encode the PNG: out of memory";
    try {
        png.reserve(std::size_t{width} * height * 3 / 2);
    } catch (const std::bad_alloc&) {
        return "could not encode the PNG: out of memory";
    }
    if (!Encode(c, pixels, width, height, bgr)) {
        png.clear();
        const std::string problem = c.noMemory ? std::string("out of memory") : c.problem;
        return "could not encode the PNG: " + problem;
    }
    return {};
}

} // namespace

std::string EncodeRasterPng(std::span<const std::uint8_t> raster, std::vector<std::uint8_t>& png) {
    png.clear();
    if (raster.size() < kRasterBytes)
        return "the picture is incomplete";
    // The raster's rows are blue, green, red.
    return EncodePixels(raster.data(), kScreenWidth, kScreenHeight, true, png);
}

std::string EncodeRgbPng(std::span<const std::uint8_t> rgb, std::uint32_t width,
                         std::uint32_t height, std::vector<std::uint8_t>& png) {
    png.clear();
    if (width == 0 || height == 0 || rgb.size() / 3 / width < height)
        return "the picture is incomplete";
    return EncodePixels(rgb.data(), width, height, false, png);
}

} // namespace glintwell::platform
