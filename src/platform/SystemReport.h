#pragma once

// What a problem report needs from the operating system: its name and version, and the
// text a piece of the program prints on the standard output.

#include <functional>
#include <string>

namespace glintwell::platform {

// The operating system's name, version and machine, one line.
std::string OperatingSystemText();

// Runs `work` with the standard output (and C's stdout) going to a temporary file, and
// returns what it printed; "" if the output could not be redirected (`work` then prints
// as usual).
std::string CaptureStandardOutput(const std::function<void()>& work);

} // namespace glintwell::platform
