/*
 * Turns the field's text into a path by trimming line ends, then quotes, then replacing the home
 * mark, working on views until the result is copied.
 */
#include "LoadSessionFileName.h"

namespace glintwell {
namespace {

std::string_view TrimAny(std::string_view text, std::string_view what) {
    const std::size_t first = text.find_first_not_of(what);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(what);
    return text.substr(first, last - first + 1);
}

} // namespace

std::string PictureNameFromField(std::string_view fieldText, const std::string& homeFolder) {
    std::string_view name = TrimAny(fieldText, "\r\n");
    // Used for the quote test only; an unquoted name keeps its outer blanks.
    const std::string_view blanksOff = TrimAny(name, " \t\r\n");
    // Two characters at least, or a lone quote would match itself.
    if (blanksOff.size() >= 2 && (blanksOff.front() == '"' || blanksOff.front() == '\'') &&
        blanksOff.back() == blanksOff.front())
        name = blanksOff.substr(1, blanksOff.size() - 2);
    if (!homeFolder.empty() && (name == "~" || name.starts_with("~/")))
        return homeFolder + std::string(name.substr(1));
    return std::string(name);
}

} // namespace glintwell
