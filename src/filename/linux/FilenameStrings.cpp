/*
 * Maps string numbers to the fixed texts of the file-name field; the numbers have gaps, so 4, for
 * one, gives no text.
 */
#include "FilenameStrings.h"

namespace glintwell {

std::optional<QString> LoadFilenameString(unsigned id) {
    switch (id) {
    case kIdsBrowseTooltip:
        return QStringLiteral("Browse...");
    case kIdsOkButtonText:
        return QStringLiteral("OK");
    case kIdsButtonCaption:
        return QStringLiteral("...");
    case kIdsDialogTitle:
        return QStringLiteral("Please specify a file");
    case kIdsDialogFilter:
        // Separate from CGetFilenameControl::kFilter, which puts pictures first; a change to one
        // does not reach the other.
        return QStringLiteral("JPEG Files (*.jpg;*.jpeg;*.jpe;*.jfif)|*.jpg;*.jpeg;*.jpe;*.jfif|All Pictures (*.jpg;*.jpeg;*.jpe;*.jfif;*.png)|*.jpg;*.jpeg;*.jpe;*.jfif;*.png|All Files (*.*)|*.*||");
    default:
        return std::nullopt;
    }
}

} // namespace glintwell
