/*
 * Tests the field for blanks only; an empty one counts too.
 */
#include "WindowTexts.h"

namespace glintwell {

bool IsBlankFileName(std::string_view fieldText) {
    return fieldText.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

} // namespace glintwell
