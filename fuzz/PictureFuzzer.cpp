// libFuzzer target: any bytes through the entry the Load job uses, with the platform's
// decoders (libjpeg-turbo and libpng), so damaged progressive and arithmetic-coded JPEGs and
// damaged PNGs reach the structure walk, the decoders and the fit of decoded rows, with a
// fit, margin colour and dither taken from the input's bytes, a converted picture packed in
// the pixel format taken from them too. The
// input buffer is exactly as long as the data, so the sanitizers catch any read past its end.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "CPictureConverter.h"
#include "FreshConverter.h"
#include "FuzzFitChoice.h"
#include "PictureConversion.h"
#include "ScreenRaster.h"
#include "SplashImage.h"
#include "SystemDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::vector<std::uint8_t> raster(glintwell::kRasterBytes);
    static std::vector<std::uint8_t> image(glintwell::SplashImageSize(glintwell::kPixelFormat18Bit));
    glintwell::fuzz::FreshConverter converter;
    const glintwell::FitChoice choice = glintwell::fuzz::FitChoiceFromBytes(data, size);
    const glintwell::PictureConversion result = glintwell::ConvertPicture(
        {data, size}, raster, &glintwell::platform::SystemPictureDecoders(), *converter, choice);
    // A refusal always says why.
    if (!result.converted && result.refusal.empty())
        __builtin_trap();
    if (result.converted) {
        const std::uint32_t format = glintwell::fuzz::PixelFormatFromBytes(data, size);
        if (glintwell::BuildSplashImage(raster, format, image, choice.dither, result.picture) !=
            glintwell::SplashImageSize(format))
            __builtin_trap();
    }
    return 0;
}
