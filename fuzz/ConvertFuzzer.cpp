// libFuzzer target: any bytes through the picture converter, with a fit and margin colour
// taken from the input's bytes, and a converted picture packed with the dither and in the
// pixel format taken from them too. The input buffer is exactly as long as the data, so the
// sanitizers catch any read past its end.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "CPictureConverter.h"
#include "FreshConverter.h"
#include "FuzzFitChoice.h"
#include "ScreenRaster.h"
#include "SplashImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::vector<std::uint8_t> raster(glintwell::kRasterBytes);
    static std::vector<std::uint8_t> image(glintwell::SplashImageSize(glintwell::kPixelFormat18Bit));
    glintwell::fuzz::FreshConverter converter;
    const glintwell::FitChoice choice = glintwell::fuzz::FitChoiceFromBytes(data, size);
    converter->SetFit(choice);
    if (converter->Convert({data, size}, raster)) {
        const std::uint32_t format = glintwell::fuzz::PixelFormatFromBytes(data, size);
        if (glintwell::BuildSplashImage(raster, format, image, choice.dither,
                                        converter->Covered()) !=
            glintwell::SplashImageSize(format))
            __builtin_trap();
    }
    return 0;
}
