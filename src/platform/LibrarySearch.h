#pragma once

namespace glintwell::platform {

// Called first thing in every program: from here on, libraries that the program or the
// system load on its behalf come from the system's own folder only, never from the
// program's folder, the current folder or the PATH, where someone could have put a library
// of the same name. On Windows this sets the process's default DLL search to System32;
// on Linux the installed programs carry no library search path of their own and the
// dynamic loader searches the system's folders only, so there is nothing to do.
void RestrictLibrarySearch();

} // namespace glintwell::platform
