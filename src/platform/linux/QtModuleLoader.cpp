#include "QtModuleLoader.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "QtPlatformModule.h"

namespace glintwell::platform {
namespace {

void* OpenModule() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        // Where the package installs it, relative to the program's folder.
        const std::filesystem::path installed =
            self.parent_path() / GLINTWELL_QT_MODULE_FROM_BINDIR / kQtModuleFile;
        if (void* module = ::dlopen(installed.c_str(), RTLD_NOW | RTLD_LOCAL))
            return module;
    }
    return ::dlopen(kQtModuleFile, RTLD_NOW | RTLD_LOCAL);
}

} // namespace

void* QtModuleSymbol(const char* symbol) {
    // Loaded once and kept until the process ends (Qt does not unload cleanly).
    static void* const module = OpenModule();
    return module != nullptr ? ::dlsym(module, symbol) : nullptr;
}

} // namespace glintwell::platform
