#pragma once

// The mark a running Glintwell leaves for setup and the uninstaller: a named mutex that lives
// as long as the process. They look for it before they replace or remove the program's files
// and ask the user to close the program first. packaging/windows/glintwell.nsi names it too.

#include <windows.h>

namespace glintwell::platform {

inline constexpr wchar_t kRunningMarkName[] = L"Glintwell.Running";

// Leaves the mark for the rest of the process's life (the system takes it away when the
// process ends, however it ends). A mark another copy left already is shared, not an error;
// a mark that cannot be made changes nothing else.
inline void LeaveRunningMark() {
    static const HANDLE mark = ::CreateMutexW(nullptr, FALSE, kRunningMarkName);
    static_cast<void>(mark);
}

} // namespace glintwell::platform
