// The process's DLL search restricted to System32.
#include "LibrarySearch.h"

#include <windows.h>

namespace glintwell::platform {

void RestrictLibrarySearch() {
    // Every Windows the program runs on has it (Windows 8 and later, Windows 7 with its
    // updates). Should it fail all the same, the program carries on with the search
    // Windows starts it with: refusing to start would help nobody.
    ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

} // namespace glintwell::platform
