#pragma once

// What both windows say and decide alike around a Load: the pane's text while a picture is
// read, and whether the file-name field names anything to load.

#include <string>
#include <string_view>

namespace glintwell {

// The preview pane's text from the moment the field's name changes until the new verdict.
inline constexpr char kPreviewReadingText[] = "Reading...";

// True when the field holds nothing but blanks and line ends: Load has nothing to open.
bool IsBlankFileName(std::string_view fieldText);

} // namespace glintwell
