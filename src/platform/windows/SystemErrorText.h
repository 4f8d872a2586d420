#pragma once

// A Windows error code in the system's own words ("Access is denied"), without the line
// end and the full stop the system puts after them; "error N" when the system has none.

#include <string>

namespace glintwell::platform {

std::string SystemErrorText(unsigned long code);

} // namespace glintwell::platform
