// A program that saves one setting in the user's store when told to: says "ready", waits
// for a line on its standard input, then writes the remembered picture, prints its program
// name and ends. The replaced-program test
// replaces its file in between, as a package upgrade does to a running program.

#include <cstdio>

#include "UserSettings.h"

int main() {
    std::puts("ready");
    std::fflush(stdout);
    char line[16];
    if (std::fgets(line, sizeof line, stdin) == nullptr)
        return 1;
    glintwell::platform::NewUserSettings()->WriteSourceFile("/pictures/remembered.jpg");
    std::printf("%s\n", glintwell::platform::ProgramName().c_str());
    return 0;
}
