#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace glintwell::testing {

// The screen raster a JPEG should give, computed independently of CPictureConverter:
// libjpeg-turbo decodes the file to its raw sample planes (integer slow DCT, no colour
// conversion, no smoothing of the chroma), and this code then repeats each chroma sample
// over the luma samples it covers, applies the converter's integer colour factors and
// fits the picture into the 800 x 480 screen (box-filter fold on an axis where the picture
// is at least its fitted size, nearest neighbour where it is smaller, black margins). A
// picture whose Exif orientation (read with the converter's reader) is not 1 is fitted as
// it is meant to be seen: each upright pixel is looked up at its stored place.
struct ReferenceRaster {
    int width = 0; // picture size from the frame header
    int height = 0;
    int orientation = 1;
    int components = 0;
    std::vector<std::uint8_t> raster; // 800 x 480 x 3, blue-green-red
    // One entry per raster pixel: true where picture pixels land, false in the margins.
    std::vector<bool> covered;
};

// False (with `error` set) when libjpeg-turbo cannot decode the file.
bool MakeReferenceRaster(std::span<const std::uint8_t> jpeg, ReferenceRaster& out,
                         std::string* error = nullptr);

} // namespace glintwell::testing
