// The texts of the fit, margin-colour and dither choices.

#include "FitChoice.h"

namespace glintwell {
namespace {

// Gives 0 to 15 for a digit of either case and -1 for any other character, so callers need only
// test the sign.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::optional<FitMode> ParseFitMode(std::string_view text) {
    if (text == "fit") {
        return FitMode::kFit;
    }
    if (text == "fill") {
        return FitMode::kFill;
    }
    return std::nullopt;
}

std::optional<MarginColour> ParseMarginColour(std::string_view text) {
    if (text == "black") {
        return MarginColour{};
    }
    if (text == "white") {
        return MarginColour{false, 255, 255, 255};
    }
    if (text == "edge") {
        return MarginColour{true, 0, 0, 0};
    }
    // The exact length keeps the loop's indexes, 1 to 6, inside the text.
    if (text.size() != 7 || text[0] != '#') {
        return std::nullopt;
    }
    std::uint8_t rgb[3] = {};
    for (int i = 0; i < 3; ++i) {
        const int high = HexDigit(text[1 + 2 * i]);
        const int low = HexDigit(text[2 + 2 * i]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // Two digits give at most 15 * 16 + 15 = 255, so the cast loses nothing.
        rgb[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    // The text runs red, green, blue but the struct starts with blue, hence the reversed order:
    // "#FF8000" becomes blue 0, green 128, red 255.
    return MarginColour{false, rgb[2], rgb[1], rgb[0]};
}

std::optional<DitherMode> ParseDitherMode(std::string_view text) {
    if (text == "none") {
        return DitherMode::kNone;
    }
    if (text == "ordered") {
        return DitherMode::kOrdered;
    }
    if (text == "diffuse") {
        return DitherMode::kDiffuse;
    }
    return std::nullopt;
}

std::string DitherModeText(DitherMode mode) {
    switch (mode) {
    case DitherMode::kOrdered:
        return "ordered";
    case DitherMode::kDiffuse:
        return "diffuse";
    case DitherMode::kNone:
        break;
    }
    // Reached by kNone and by a value outside the enumeration, so the result is always a text
    // ParseDitherMode accepts.
    return "none";
}

std::string FitModeText(FitMode mode) {
    return mode == FitMode::kFill ? "fill" : "fit";
}

std::string MarginColourText(const MarginColour& colour) {
    // Tested first because the channels mean nothing here: "edge" parses with all three at 0 and
    // would otherwise come out as "black".
    if (colour.from_edge) {
        return "edge";
    }
    if (colour.blue == 0 && colour.green == 0 && colour.red == 0) {
        return "black";
    }
    if (colour.blue == 255 && colour.green == 255 && colour.red == 255) {
        return "white";
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "#";
    // Red goes first, as ParseMarginColour expects; 128 is written as 8 then 0.
    for (const std::uint8_t v : {colour.red, colour.green, colour.blue}) {
        text += kDigits[v >> 4];
        text += kDigits[v & 15];
    }
    return text;
}

} // namespace glintwell
