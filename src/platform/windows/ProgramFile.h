#pragma once

// Where the running program's own file is.

#include <string>

namespace glintwell::platform {

// The full path of the running program's file in UTF-16, however long and in whatever
// script it is; "" when the system cannot say.
std::wstring ProgramFilePath();

} // namespace glintwell::platform
