/*
 * Keys the user's registry settings by the running executable's file name, so a renamed copy reads
 * and writes settings of its own.
 */
#include "UserSettings.h"

#include <windows.h>

#include "RegistrySettingsStore.h"

namespace glintwell::platform {

std::string ProgramName() {
    char path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut.
    if (length == 0 || length >= MAX_PATH)
        return "glintwell";
    std::string name(path, length);
    const std::size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const std::size_t dot = name.find_last_of('.');
    // Only the last extension goes: "a.b.exe" gives "a.b", while ".tool" stays whole.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

std::unique_ptr<SettingsStore> NewUserSettings() {
    return std::make_unique<RegistrySettingsStore>(RegistrySettingsStore::UserKeyOf(ProgramName()));
}

} // namespace glintwell::platform
