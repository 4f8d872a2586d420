#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "FitChoice.h"
#include "PictureDecoder.h"

namespace glintwell {

class CPictureConverter;

// The outcome of turning a picture file into the screen raster.
struct PictureConversion {
    bool converted = false;
    std::string refusal; // why not, one line for the user ("" when converted)
};

// What ConvertPicture says of a file of no format it knows (with the platform's decoders).
inline constexpr char kNotAPictureRefusal[] =
    "not a JPEG or PNG file: only JPEG and PNG pictures can be loaded";

// The one way a picture file becomes the 800 x 480 screen raster, for the Load job, the
// command-line tool and the window alike. Baseline JPEGs (and whatever is no picture the
// platform reads) go to our own decoder, `baseline`, exactly as they always have; other
// JPEGs and PNGs to the platform's `decoders` when there are some (as do baseline JPEGs
// whose layout our decoder refuses: separate scans, unusual sampling), then through the
// same fit. A file cut short, a CMYK or 12-bit JPEG and a picture over DecodedRowFit's size
// limit are refused. `raster` holds kRasterBytes; it may be partly written on a refusal.
// Every kind of picture is laid on the screen as `choice` says (the whole picture on black
// unless chosen otherwise). A picture with transparency whose margin is to come from its
// edge is decoded twice: its transparent parts are laid on the edge colour, which is known
// only once the first decode has seen its last row.
PictureConversion ConvertPicture(std::span<const std::uint8_t> file, std::span<std::uint8_t> raster,
                                 const PictureDecoders* decoders, CPictureConverter& baseline,
                                 const FitChoice& choice = {});

} // namespace glintwell
