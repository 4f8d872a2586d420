// Ends with status 0 while a running Glintwell leaves its mark, 1 otherwise. The installer's
// test asks it, a program start at a time, until the window it started has left the mark.
#include <windows.h>

#include "RunningMark.h"

int main() {
    const HANDLE mark = ::OpenMutexW(SYNCHRONIZE, FALSE, glintwell::platform::kRunningMarkName);
    if (mark == nullptr)
        return 1;
    ::CloseHandle(mark);
    return 0;
}
