#pragma once

// The picture's file name as the Load job and the preview take it from the file-name field.

#include <string>
#include <string_view>

namespace glintwell {

// `fieldText` as a file name: line ends around it dropped (a pasted line), the quotes of a
// wholly quoted name removed ("C:\Pics\a.jpg" as a file manager copies a path, or 'a.jpg',
// with any blanks outside the quotes), and a leading "~/" (or a lone "~") replaced by
// `homeFolder` when that is not empty. Anything else stays byte for byte.
std::string PictureNameFromField(std::string_view fieldText, const std::string& homeFolder);

} // namespace glintwell
