#pragma once

// How the picture is laid on the screen: the whole picture fitted inside it, or the screen
// filled by the picture's centre, and the colour of whatever the picture leaves uncovered.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace glintwell {

enum class FitMode : std::uint8_t {
    kFit,  // the whole picture, centred, keeping its proportions
    kFill, // the picture's centre cropped to the screen's 5:3 shape, then fitted
};

// The colour of the screen pixels the picture does not cover, and the colour a picture's
// transparent parts are laid on.
struct MarginColour {
    bool from_edge = false; // the mean colour of the picture's outermost ring of pixels
    std::uint8_t blue = 0;  // the colour itself, when not from the edge
    std::uint8_t green = 0;
    std::uint8_t red = 0;

    friend bool operator==(const MarginColour&, const MarginColour&) = default;
};

struct FitChoice {
    FitMode mode = FitMode::kFit;
    MarginColour margin; // black unless chosen

    friend bool operator==(const FitChoice&, const FitChoice&) = default;
};

// The texts users type and settings keep: "fit" and "fill"; "black", "white", "edge" and
// "#RRGGBB" (hexadecimal red, green and blue; either case). Nothing else is read.
std::optional<FitMode> ParseFitMode(std::string_view text);
std::optional<MarginColour> ParseMarginColour(std::string_view text);
// "fit" or "fill"; "black", "white", "edge" or "#RRGGBB" in capitals.
std::string FitModeText(FitMode mode);
std::string MarginColourText(const MarginColour& colour);

} // namespace glintwell
