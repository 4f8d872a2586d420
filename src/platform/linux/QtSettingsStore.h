#pragma once

#include <memory>
#include <string>

#include "SettingsStore.h"

class QSettings;

namespace glintwell::platform {

// The settings store in Qt's per-user settings file ("~/.config/Quorvale L.L.C./NAME.conf"
// on Linux), or in an INI file of its own (tests, or a second profile).
//
// Values are kept byte for byte: a text that is valid UTF-8 is stored as text, any other
// byte string as a byte array, so a file name in another encoding comes back unchanged.
class QtSettingsStore final : public SettingsStore {
public:
    // The user's store for `programName`.
    explicit QtSettingsStore(const std::string& programName);
    // A store in the INI file `iniFile`.
    static std::unique_ptr<QtSettingsStore> InFile(const std::string& iniFile);
    ~QtSettingsStore() override;

    std::string ReadText(const std::string& section, const std::string& entry) const override;
    void WriteText(const std::string& section, const std::string& entry,
                   const std::string& text) override;

    // Where the store keeps its values.
    std::string Location() const;

private:
    explicit QtSettingsStore(std::unique_ptr<QSettings> settings);
    std::unique_ptr<QSettings> settings_;
};

} // namespace glintwell::platform
