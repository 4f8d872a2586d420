#pragma once

// What both windows say and decide alike around a Load: the Put Back question, the pane's
// text while a picture is read, and whether the file-name field names anything to load.

#include <string>
#include <string_view>

namespace glintwell {

// The preview pane's text from the moment the field's name changes until the new verdict.
inline constexpr char kPreviewReadingText[] = "Reading...";

// The Put Back question's caption and text, naming when the backup was made (`dateText`,
// "" when its name tells none).
inline constexpr char kPutBackCaption[] = "Put Back Previous Picture";
std::string PutBackQuestion(const std::string& dateText);

// True when the field holds nothing but blanks and line ends: Load has nothing to open.
bool IsBlankFileName(std::string_view fieldText);

} // namespace glintwell
