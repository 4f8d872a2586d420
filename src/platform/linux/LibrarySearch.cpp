// Linux: the dynamic loader's search is already the system's folders only.
#include "LibrarySearch.h"

namespace glintwell::platform {

// The installed programs carry no RUNPATH (see glintwell_installed_program in this
// folder's CMakeLists.txt), and the settings module is opened by its full path.
void RestrictLibrarySearch() {}

} // namespace glintwell::platform
