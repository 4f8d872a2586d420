#pragma once

// How the picture is laid on the screen: the whole picture fitted inside it, or the screen
// filled by the picture's centre, the colour of whatever the picture leaves uncovered, and
// how its colours are cut to the writer's levels.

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

// How the picture's colours are cut to the writer's 5 or 6 bits per channel: each channel
// cut to its top bits, or dithered so that gradients stay smooth (ScreenDither).
enum class DitherMode : std::uint8_t {
    kNone,    // cut to the top bits: the splash image as it always was
    kOrdered, // an 8 x 8 threshold matrix, the same for every picture
    kDiffuse, // error diffusion along the rows
};

struct FitChoice {
    FitMode mode = FitMode::kFit;
    MarginColour margin; // black unless chosen
    DitherMode dither = DitherMode::kNone;

    friend bool operator==(const FitChoice&, const FitChoice&) = default;
};

// The texts users type and settings keep: "fit" and "fill"; "black", "white", "edge" and
// "#RRGGBB" (hexadecimal red, green and blue; either case); "none", "ordered" and
// "diffuse". Nothing else is read.
std::optional<FitMode> ParseFitMode(std::string_view text);
std::optional<MarginColour> ParseMarginColour(std::string_view text);
// "none", "ordered" and "diffuse".
std::optional<DitherMode> ParseDitherMode(std::string_view text);
// "fit" or "fill"; "black", "white", "edge" or "#RRGGBB" in capitals; "none", "ordered" or
// "diffuse".
std::string FitModeText(FitMode mode);
std::string MarginColourText(const MarginColour& colour);
std::string DitherModeText(DitherMode mode);

} // namespace glintwell
