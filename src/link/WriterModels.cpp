/*
 * Maps writer type numbers to model names and works out from an identify reply the type, block
 * size and variant values that the link keeps.
 */
#include "WriterModels.h"

#include <array>

namespace glintwell {
namespace {

// The position is the type number, so entries must not be reordered or merged; equal names stand
// for different types.
constexpr std::array<std::string_view, 23> kModelNames = {
    "Not Real",
    "Varo Corva",
    "Varo Quillo",
    "Varo Corva Duo",
    "Varo Corva Trio",
    "Maravel Flux",
    "Maravel Tutela",
    "Varo Quillo Student",
    "Varo Quillo Professional",
    "Varo Quillo Student Plus",
    "Varo Quillo Professional Plus",
    "Maravel Tutela Full",
    "Varo Quillo Student",
    "Varo Quillo Professional",
    "Varo Quillo Student Plus",
    "Varo Quillo Professional Plus",
    "Ondara",
    "Tidel",
    "Kestova Diag",
    "Kestova Full Machine",
    "Kestova Student",
    "Kestova Sensor Board",
    "Unknown",
};

bool Within(std::uint32_t v, std::uint32_t lo, std::uint32_t hi) {
    return v >= lo && v <= hi;
}

} // namespace

std::string_view ModelName(std::uint32_t type) {
    return type < kModelNames.size() ? kModelNames[type] : kModelNames.back();
}

IdentifiedWriter RefineIdentify(std::uint32_t type, std::uint32_t variant, std::uint32_t flag,
                                std::uint32_t extra) {
    IdentifiedWriter w;
    // Type 40 becomes 23, for example, and so gets the large block size and keeps its extra word.
    w.type = type > kMaxWriterType ? kMaxWriterType : type;
    // The block size follows the clamped type, before any variant refinement.
    w.maxBlockSize = (w.type == 2 || Within(w.type, 6, 15)) ? kSmallBlockSize : kLargeBlockSize;
    w.extra = w.type >= 16 ? extra : 0;
    w.variant = variant;
    w.variantFlag = flag;
    // Variants refine the type only when the flag is set: type 3 with variant 81 becomes 4, with
    // variant 97 it becomes 5, and with variant 90 it stays 3.
    if (flag != 0) {
        if (w.type == 1 && Within(variant, 256, 511))
            w.variantFlag = 0;
        else if (w.type == 3 && Within(variant, 80, 83))
            w.type = 4;
        else if (w.type == 3 && Within(variant, 96, 98))
            w.type = 5;
    }
    return w;
}

} // namespace glintwell
