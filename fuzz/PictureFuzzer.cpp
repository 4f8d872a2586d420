// libFuzzer target: any bytes through the entry the Load job uses, with the platform's
// decoders (libjpeg-turbo and libpng), so damaged progressive and arithmetic-coded JPEGs and
// damaged PNGs reach the structure walk, the decoders and the fit of decoded rows, with a
// fit and margin colour taken from the input's bytes. The
// input buffer is exactly as long as the data, so the sanitizers catch any read past its end.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "CPictureConverter.h"
#include "FreshConverter.h"
#include "FuzzFitChoice.h"
#include "PictureConversion.h"
#include "ScreenRaster.h"
#include "SystemDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::vector<std::uint8_t> raster(glintwell::kRasterBytes);
    glintwell::fuzz::FreshConverter converter;
    const glintwell::PictureConversion result = glintwell::ConvertPicture(
        {data, size}, raster, &glintwell::platform::SystemPictureDecoders(), *converter,
        glintwell::fuzz::FitChoiceFromBytes(data, size));
    // A refusal always says why.
    if (!result.converted && result.refusal.empty())
        __builtin_trap();
    return 0;
}
