#pragma once

#include <string>

#include "FitChoice.h"

namespace glintwell {

// The per-user settings store. It holds the last converted picture's path (section
// "Settings", entry "SourceFile") and how pictures are laid on the screen (entries
// "FitMode", "Background" and "Dither" of the same section). Each platform keeps it in its own place; texts
// are kept byte for byte, and a missing or unreadable value reads as "". A failed write is
// not reported, as with any setting.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    virtual std::string ReadText(const std::string& section, const std::string& entry) const = 0;
    virtual void WriteText(const std::string& section, const std::string& entry,
                           const std::string& text) = 0;

    // "Settings" / "SourceFile".
    std::string ReadSourceFile() const { return ReadText(kSection, kSourceFileEntry); }
    void WriteSourceFile(const std::string& path) { WriteText(kSection, kSourceFileEntry, path); }
    // "Settings" / "FitMode" ("fit" or "fill") and "Background" ("black", "white", "edge"
    // or "#RRGGBB") and "Dither" ("none", "ordered" or "diffuse"); a missing or unknown text
    // reads as the default (the whole picture, on black, not dithered), so settings from
    // before the choice existed give what was always done.
    FitChoice ReadFitChoice() const {
        FitChoice choice;
        if (const auto mode = ParseFitMode(ReadText(kSection, kFitModeEntry)))
            choice.mode = *mode;
        if (const auto colour = ParseMarginColour(ReadText(kSection, kBackgroundEntry)))
            choice.margin = *colour;
        if (const auto dither = ParseDitherMode(ReadText(kSection, kDitherEntry)))
            choice.dither = *dither;
        return choice;
    }
    void WriteFitChoice(const FitChoice& choice) {
        WriteText(kSection, kFitModeEntry, FitModeText(choice.mode));
        WriteText(kSection, kBackgroundEntry, MarginColourText(choice.margin));
        WriteText(kSection, kDitherEntry, DitherModeText(choice.dither));
    }

    static constexpr char kOrganisation[] = "Quorvale L.L.C.";
    static constexpr char kSection[] = "Settings";
    static constexpr char kSourceFileEntry[] = "SourceFile";
    static constexpr char kFitModeEntry[] = "FitMode";
    static constexpr char kBackgroundEntry[] = "Background";
    static constexpr char kDitherEntry[] = "Dither";
};

} // namespace glintwell
