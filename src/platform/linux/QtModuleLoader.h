#pragma once

// Loads the Qt platform module (QtPlatformModule.h) the first time it is needed and finds
// its entry points.

namespace glintwell::platform {

// The module's entry point `symbol`, or nullptr when the module or the symbol cannot be
// loaded. The module is looked for next to the installed program first (in its library
// folder), then on the program's own library search path (the build tree).
void* QtModuleSymbol(const char* symbol);

} // namespace glintwell::platform
