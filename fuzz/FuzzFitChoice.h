#pragma once

// The fit and margin colour a fuzz input is converted with, taken from its own bytes, so
// that the corpus reaches every choice: the whole picture or its centre filling the
// screen, margins black, white, from the edge or any colour.

#include <cstddef>
#include <cstdint>

#include "FitChoice.h"

namespace glintwell::fuzz {

inline FitChoice FitChoiceFromBytes(const std::uint8_t* data, std::size_t size) {
    // The first bytes are the file's signature and headers, the same for most inputs; the
    // last few vary.
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = size > 16 ? size - 16 : 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    FitChoice choice;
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

} // namespace glintwell::fuzz
