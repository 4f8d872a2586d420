#include "WindowTexts.h"

namespace glintwell {

std::string PutBackQuestion(const std::string& dateText) {
    const std::string when = dateText.empty() ? std::string("before its last Load")
                                              : "before " + dateText;
    return "Put back the picture your writer showed " + when +
           "?\n\nThe picture it shows now will be erased.";
}

bool IsBlankFileName(std::string_view fieldText) {
    return fieldText.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

} // namespace glintwell
