#pragma once

namespace glintwell::platform {

// True when the standard error stream goes to a terminal (a console on Windows), where a
// progress bar drawn in place makes sense.
bool StandardErrorIsTerminal();

} // namespace glintwell::platform
