#include "UserSettings.h"

#include <filesystem>
#include <system_error>

#include "QtModuleLoader.h"
#include "QtPlatformModule.h"

namespace glintwell::platform {
namespace {

// What is left without the Qt platform module: nothing is stored, every value reads as "".
class NoSettingsStore final : public SettingsStore {
public:
    std::string ReadText(const std::string&, const std::string&) const override { return {}; }
    void WriteText(const std::string&, const std::string&, const std::string&) override {}
};

} // namespace

std::string ProgramName() {
    // The program file's own name, not the name it was started under.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "glintwell";
    return self.stem().string();
}

std::unique_ptr<SettingsStore> NewUserSettings() {
    // Qt's settings file, from the Qt platform module.
    const auto newUserSettings = reinterpret_cast<QtNewUserSettingsFunction>(
        QtModuleSymbol(kQtNewUserSettingsSymbol));
    if (newUserSettings == nullptr)
        return std::make_unique<NoSettingsStore>();
    return std::unique_ptr<SettingsStore>(newUserSettings(ProgramName().c_str()));
}

} // namespace glintwell::platform
