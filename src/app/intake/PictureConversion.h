#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "FitChoice.h"
#include "MarginPaint.h"
#include "PictureDecoder.h"
#include "StopRequest.h"

namespace glintwell {

class CPictureConverter;

// The outcome of turning a picture file into the screen raster.
struct PictureConversion {
    bool converted = false;
    std::string refusal; // why not, one line for the user ("" when converted)
    bool stopped = false; // not converted because `stop` was requested
    CoveredArea picture;  // where the converted picture stands in the raster; the rest is margin
};

// What ConvertPicture says of a file of no format it knows (with the platform's decoders).
inline constexpr char kNotAPictureRefusal[] =
    "not a JPEG or PNG file: only JPEG and PNG pictures can be loaded";
// What it says of a picture whose size the file's data cannot hold.
inline constexpr char kClaimsTooMuchRefusal[] =
    "the picture claims far more pixels than the file holds: it is damaged or not a real picture";
// What it says of a JPEG of more than kMaxScans scans.
inline constexpr char kTooManyScansRefusal[] =
    "the JPEG is stored in more than 100 scans: save the picture again as a baseline JPEG";

// The one way a picture file becomes the 800 x 480 screen raster, for the Load job, the
// command-line tool and the window alike. Baseline JPEGs (and whatever is no picture the
// platform reads) go to our own decoder, `baseline`, exactly as they always have; other
// JPEGs and PNGs to the platform's `decoders` when there are some (as do baseline JPEGs
// whose layout our decoder refuses: separate scans, unusual sampling), then through the
// same fit. A file cut short, a CMYK or 12-bit JPEG and a picture over DecodedRowFit's size
// limit are refused; so are, before any platform decoder sees them, a JPEG with a scan that
// holds no data, one of more than kMaxScans scans, and a picture the decoder would hold
// whole in more memory than its coded data allows (WorkingBytesAllowed). `raster` holds
// kRasterBytes; it may be partly written on a refusal.
// Every kind of picture is laid on the screen as `choice` says (the whole picture on black
// unless chosen otherwise). A picture with transparency whose margin is to come from its
// edge is decoded twice: its transparent parts are laid on the edge colour, which is known
// only once the first decode has seen its last row. `stop` (when given) ends the
// conversion within a row or two of MCUs (or of the platform decoder's rows, or at its next
// scan) once it is requested; it must not be cleared before the conversion returns.
PictureConversion ConvertPicture(std::span<const std::uint8_t> file, std::span<std::uint8_t> raster,
                                 const PictureDecoders* decoders, CPictureConverter& baseline,
                                 const FitChoice& choice = {}, const StopRequest* stop = nullptr);

} // namespace glintwell
