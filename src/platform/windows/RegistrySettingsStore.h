#pragma once

#include <string>

#include "SettingsStore.h"

namespace glintwell::platform {

// The settings store in the registry, where existing installations hold it:
// HKEY_CURRENT_USER\Software\Quorvale L.L.C.\<program name>\<section>, one string value per
// entry. Values are string values (REG_SZ), which the registry keeps in UTF-16: texts are
// converted from and to the process's code page (UTF-8 where the manifest is honoured),
// so a value written by any version of the programs, in any code page, reads back as the
// same characters. A missing, unreadable or non-string value reads as "", and a failed
// write is not reported.
class RegistrySettingsStore final : public SettingsStore {
public:
    // `key`: the path below HKEY_CURRENT_USER under which the sections are kept.
    explicit RegistrySettingsStore(std::string key);

    // "Software\Quorvale L.L.C.\<programName>".
    static std::string UserKeyOf(const std::string& programName);

    std::string ReadText(const std::string& section, const std::string& entry) const override;
    void WriteText(const std::string& section, const std::string& entry,
                   const std::string& text) override;

    const std::string& Key() const { return key_; }

private:
    std::string key_;
};

} // namespace glintwell::platform
