#pragma once

// The fit, margin colour and dither a fuzz input is converted with, and the pixel format it
// is packed in, taken from its own bytes, so that the corpus reaches every choice: the
// whole picture or its centre filling the screen, margins black, white, from the edge or
// any colour, no dither, ordered or diffused, 16-bit or 18-bit pixels. Each choice has
// bits of the hash of its own, so an input keeps the fit and colour it had before the
// dither was taken from it too.

#include <cstddef>
#include <cstdint>

#include "FitChoice.h"
#include "SplashImage.h"

namespace glintwell::fuzz {

inline std::uint32_t ChoiceHash(const std::uint8_t* data, std::size_t size) {
    // The first bytes are the file's signature and headers, the same for most inputs; the
    // last few vary.
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = size > 16 ? size - 16 : 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

// Bit 0: the fit; bits 1 and 2: the margin colour (bits 8 to 31 its value); bits 3 and 4:
// the dither.
inline FitChoice FitChoiceFromBytes(const std::uint8_t* data, std::size_t size) {
    const std::uint32_t hash = ChoiceHash(data, size);
    FitChoice choice;
    const std::uint32_t dither = (hash >> 3) & 3;
    choice.dither = dither == 1   ? DitherMode::kOrdered
                    : dither >= 2 ? DitherMode::kDiffuse
                                  : DitherMode::kNone;
    choice.mode = (hash & 1) != 0 ? FitMode::kFill : FitMode::kFit;
    switch ((hash >> 1) & 3) {
    case 0:
        break; // black
    case 1:
        choice.margin = MarginColour{false, 255, 255, 255};
        break;
    case 2:
        choice.margin.from_edge = true;
        break;
    default:
        choice.margin = MarginColour{false, static_cast<std::uint8_t>(hash >> 8),
                                     static_cast<std::uint8_t>(hash >> 16),
                                     static_cast<std::uint8_t>(hash >> 24)};
        break;
    }
    return choice;
}

// Bit 5: the pixel format.
inline std::uint32_t PixelFormatFromBytes(const std::uint8_t* data, std::size_t size) {
    return (ChoiceHash(data, size) >> 5) & 1 ? kPixelFormat18Bit : kPixelFormat16Bit;
}

} // namespace glintwell::fuzz
