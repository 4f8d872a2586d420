#pragma once

#include <optional>

#include <QString>

namespace glintwell {

// The texts of the file-name field, by their string numbers.
enum FilenameStringId : unsigned {
    kIdsBrowseTooltip = 1, // "Browse..."
    kIdsOkButtonText = 2,  // "OK"
    kIdsButtonCaption = 3, // "..."
    kIdsDialogTitle = 6,   // "Please specify a file"
    kIdsDialogFilter = 7,  // "JPEG Files (*.jpg)|*.jpg|All Files (*.*)|*.*||"
};

// The text with number `id`, or nothing when there is no such text.
std::optional<QString> LoadFilenameString(unsigned id);

} // namespace glintwell
