// libFuzzer target: any bytes through the picture converter, with a fit and margin colour
// taken from the input's bytes. The input buffer is exactly as long as the data, so the
// sanitizers catch any read past its end.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "CPictureConverter.h"
#include "FreshConverter.h"
#include "FuzzFitChoice.h"
#include "ScreenRaster.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::vector<std::uint8_t> raster(glintwell::kRasterBytes);
    glintwell::fuzz::FreshConverter converter;
    converter->SetFit(glintwell::fuzz::FitChoiceFromBytes(data, size));
    converter->Convert({data, size}, raster);
    return 0;
}
