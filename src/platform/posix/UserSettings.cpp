#include "UserSettings.h"

#include <filesystem>
#include <system_error>

#include "QtSettingsStore.h"

namespace glintwell::platform {

std::string ProgramName() {
    // The program file's own name, not the name it was started under.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "glintwell";
    return self.stem().string();
}

std::unique_ptr<SettingsStore> NewUserSettings() {
    return std::make_unique<QtSettingsStore>(ProgramName());
}

} // namespace glintwell::platform
