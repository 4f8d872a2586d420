#include "UserSettings.h"

#include <errno.h>

#include <filesystem>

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
    // The name the program was started under (argv[0]), as glibc keeps it. Not the link
    // /proc/self/exe: once the program's file is replaced while it runs (a package upgrade
    // does that), the link reads ".../glintwell (deleted)".
    const char* started = program_invocation_name;
    const std::string name =
        started != nullptr ? std::filesystem::path(started).filename().stem().string() : "";
    if (name.empty() || name == "." || name == "..")
        return "glintwell"; // the installed name
    return name;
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
