/*
 * Names the program after its own executable file, or "glintwell" when the path is unknown, and
 * derives the registry key of the user's settings from that name.
 */
#include "UserSettings.h"

#include <windows.h>

#include "ProcessText.h"
#include "ProgramFile.h"
#include "RegistrySettingsStore.h"

namespace glintwell::platform {

std::string ProgramName() {
    const std::wstring path = ProgramFilePath();
    if (path.empty())
        return "glintwell";
    std::string name = ProcessTextFromWide(path);
    const std::size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    // A leading dot is kept: "glint.v2.exe" gives "glint.v2", while ".exe" stays whole.
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

std::unique_ptr<SettingsStore> NewUserSettings() {
    return std::make_unique<RegistrySettingsStore>(RegistrySettingsStore::UserKeyOf(ProgramName()));
}

} // namespace glintwell::platform
