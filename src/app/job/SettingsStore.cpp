// The settings the Load job and the windows keep.

#include "SettingsStore.h"

namespace glintwell {

std::string SettingsStore::ReadSourceFile() const {
    return ReadText(kSection, kSourceFileEntry);
}

void SettingsStore::WriteSourceFile(const std::string& path) {
    WriteText(kSection, kSourceFileEntry, path);
}

FitChoice SettingsStore::ReadFitChoice() const {
    FitChoice choice;
    // Mode and margin are parsed separately: text that one parser does not accept leaves that
    // field at FitChoice's default and the other still counts.
    if (const auto mode = ParseFitMode(ReadText(kSection, kFitModeEntry)))
        choice.mode = *mode;
    if (const auto colour = ParseMarginColour(ReadText(kSection, kBackgroundEntry)))
        choice.margin = *colour;
    return choice;
}

// Writes the same two entries ReadFitChoice reads; the choice's dither is not stored here.
void SettingsStore::WriteFitChoice(const FitChoice& choice) {
    WriteText(kSection, kFitModeEntry, FitModeText(choice.mode));
    WriteText(kSection, kBackgroundEntry, MarginColourText(choice.margin));
}

} // namespace glintwell
