#pragma once

// The splash image a picture file should become, made independently of the Load job: the
// converter and the packer called directly on the file's bytes.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "CPictureConverter.h"
#include "FitChoice.h"
#include "ScreenRaster.h"
#include "SplashImage.h"

namespace glintwell::test {

inline std::vector<std::uint8_t> ExpectedSplash(const std::vector<std::uint8_t>& jpeg,
                                                std::uint32_t format,
                                                const FitChoice& choice = {}) {
    std::vector<std::uint8_t> raster(kRasterBytes);
    CPictureConverter converter;
    converter.SetFit(choice);
    EXPECT_TRUE(converter.Convert(jpeg, raster));
    std::vector<std::uint8_t> image(SplashImageSize(format));
    EXPECT_EQ(BuildSplashImage(raster, format, image, choice.dither, converter.Covered()),
              image.size());
    return image;
}

} // namespace glintwell::test
