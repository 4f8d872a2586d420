// Tries the writer the way the command-line tool does, as whatever user runs it, and prints
// what happened: "open=<0|1> failure=<n>" and one "device access=<n>" line per writer listed
// (n: the UsbOpenFailure value).
#include <cstdio>

#include "LibusbBackend.h"

int main() {
    glintwell::LibusbBackend backend;
    const bool opened = backend.Open();
    std::printf("open=%d failure=%d\n", opened ? 1 : 0,
                static_cast<int>(backend.LastOpenFailure()));
    for (const glintwell::WriterDevice& device : glintwell::LibusbBackend::ListWriters().devices)
        std::printf("device access=%d\n", static_cast<int>(device.access));
    return 0;
}
