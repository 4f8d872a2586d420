/*
 * Unpacks a splash image into its raster, swaps the colour order and lets ScaleForPane shrink the
 * result; bytes that ReadSplashImage refuses end early as an unusable 0 by 0 picture.
 */
#include "BackupThumbnail.h"

#include <cstddef>

#include "PreviewScale.h"
#include "SplashImageReader.h"

namespace glintwell {

PreviewPicture SplashThumbnail(std::span<const std::uint8_t> image, std::uint32_t maxWidth,
                               std::uint32_t maxHeight) {
    SplashPicture splash;
    if (!ReadSplashImage(image, splash)) {
        PreviewPicture none;
        none.usable = false;
        none.reason = kPreviewNotAPicture;
        none.width = 0;
        none.height = 0;
        return none;
    }
    // The raster is blue, green, red; the preview red, green, blue.
    PreviewPicture full;
    // Width and height keep their 800 by 480 defaults, so ScaleForPane accepts the picture only
    // when the raster holds 800 * 480 * 3 = 1152000 bytes.
    full.usable = true;
    full.rgb.resize(splash.raster.size());
    for (std::size_t i = 0; i + 2 < splash.raster.size(); i += 3) {
        full.rgb[i] = splash.raster[i + 2];
        full.rgb[i + 1] = splash.raster[i + 1];
        full.rgb[i + 2] = splash.raster[i];
    }
    return ScaleForPane(full, maxWidth, maxHeight);
}

} // namespace glintwell
