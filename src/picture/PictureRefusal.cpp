// What the user is told when the picture converter refuses a picture.

#include "PictureRefusal.h"

namespace glintwell {

// Maps a refusal reason to its message through a switch without a default, so a compiler that
// warns about unhandled enumerators can point out a reason added without a text. The results are
// string literals: they last as long as the program, and the caller must not free them.
const char* PictureRefusalText(PictureRefusal reason) {
    switch (reason) {
    // Also the initial value of ConversionResult::refusal, so a successful result yields an empty
    // string, not a null pointer.
    case PictureRefusal::kNone:
        return "";
    case PictureRefusal::kNoBuffers:
        return "no picture or no screen raster to convert into";
    case PictureRefusal::kNotJpeg:
        return "not a JPEG file";
    case PictureRefusal::kProgressive:
        // Adjacent literals are joined with nothing between them, so the space before the closing
        // quote has to stay.
        return "progressive JPEG: only baseline JPEGs can be loaded; save the picture again as "
               "a baseline JPEG";
    case PictureRefusal::kNotBaseline:
        return "extended, lossless or arithmetic-coded JPEG: only baseline JPEGs can be loaded; "
               "save the picture again as a baseline JPEG";
    case PictureRefusal::kComponentCount:
        return "unsupported colour components: only greyscale and three-component (YCbCr) "
               "JPEGs can be loaded; save the picture again as an RGB or greyscale JPEG";
    case PictureRefusal::kSamplingLayout:
        return "unsupported chroma sampling layout: save the picture again with 4:4:4, 4:2:2 "
               "or 4:2:0 chroma sampling";
    case PictureRefusal::kSeparateScans:
        return "the colour components are stored in separate scans: only interleaved baseline "
               "JPEGs can be loaded; save the picture again as a baseline JPEG";
    // The range follows QuantTables::table, which has room for three tables; change both together.
    case PictureRefusal::kBadQuantTable:
        return "bad quantisation table: only 8-bit tables numbered 0 to 2 can be used";
    case PictureRefusal::kBadHuffmanTable:
        return "bad Huffman table: the file is damaged";
    case PictureRefusal::kMissingTable:
        return "missing Huffman table: the picture data uses a table the file does not define";
    case PictureRefusal::kNoFrame:
        return "no frame header before the picture data: the file is damaged";
    case PictureRefusal::kNoScan:
        return "no picture data: the file ends before its first scan";
    case PictureRefusal::kZeroSize:
        return "picture size of 0";
    case PictureRefusal::kHeadersEndEarly:
        return "the file ends inside its headers: it is cut short or damaged";
    case PictureRefusal::kDataEndsEarly:
        return "the picture data ends too early: the file is cut short or damaged";
    case PictureRefusal::kOutOfMemory:
        return "not enough memory to decode the picture";
    // Not a fault in the picture, yet ok() is false for it as well.
    case PictureRefusal::kStopped:
        return "the conversion was stopped";
    }
    // Reached only by a value outside the enumerators, such as a cast from 18 (kStopped is 17).
    return "";
}

} // namespace glintwell
