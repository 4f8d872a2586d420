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
    // "JPEG Files (*.jpg;*.jpeg;*.jpe;*.jfif)", "All Pictures (... *.png)", "All Files (*.*)"
    kIdsDialogFilter = 7,
};

// The text with number `id`, or nothing when there is no such text.
std::optional<QString> LoadFilenameString(unsigned id);

} // namespace glintwell
