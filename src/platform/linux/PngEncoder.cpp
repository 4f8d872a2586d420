#include "PngEncoder.h"

#include <png.h>

#include "ScreenRaster.h"

namespace glintwell::platform {

std::string EncodeRasterPng(std::span<const std::uint8_t> raster, std::vector<std::uint8_t>& png) {
    png.clear();
    if (raster.size() < kRasterBytes)
        return "the picture is incomplete";
    // The encoder reads the raster's blue, green, red order itself.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kScreenWidth;
    image.height = kScreenHeight;
    image.format = PNG_FORMAT_BGR;
    // Rows apart by a number of components, here one byte each.
    const auto stride = static_cast<png_int_32>(kRasterRowBytes);
    const auto failed = [&image] {
        const std::string problem = image.message;
        png_image_free(&image);
        return "could not encode the PNG: " + problem;
    };
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, raster.data(), stride, nullptr))
        return failed();
    png.resize(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, raster.data(), stride, nullptr)) {
        png.clear();
        return failed();
    }
    png.resize(size);
    return {};
}

} // namespace glintwell::platform
