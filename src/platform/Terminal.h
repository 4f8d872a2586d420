#pragma once

namespace glintwell::platform {

// True when the standard error stream goes to a terminal (a console on Windows), where a
// progress bar drawn in place makes sense.
bool StandardErrorIsTerminal();

// While it lives, a console the program writes to shows the program's texts as they are:
// on Windows the console's output code page is set to the process's code page (UTF-8 where
// the manifest is honoured) and put back at the end; elsewhere terminals take the bytes as
// they are and nothing changes.
class ConsoleTextScope {
public:
    ConsoleTextScope();
    ~ConsoleTextScope();
    ConsoleTextScope(const ConsoleTextScope&) = delete;
    ConsoleTextScope& operator=(const ConsoleTextScope&) = delete;

private:
    [[maybe_unused]] unsigned int previousCodePage_ = 0; // 0: nothing to put back (Windows)
};

} // namespace glintwell::platform
