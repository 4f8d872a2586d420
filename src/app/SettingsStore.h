#pragma once

#include <memory>
#include <string>

class QSettings;
class QString;

namespace glintwell {

// The per-user settings store. It holds one value: the last converted picture's path,
// section "Settings", entry "SourceFile". Texts are UTF-8; a missing value reads as "".
class SettingsStore {
public:
    // The user's store: organisation "Quorvale L.L.C.", application name = the program
    // file's name without its extension, in the platform's native format.
    SettingsStore();
    // A store kept in an INI file of its own (tests, or a second profile).
    explicit SettingsStore(const QString& iniFile);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    std::string ReadText(const std::string& section, const std::string& entry) const;
    void WriteText(const std::string& section, const std::string& entry, const std::string& text);

    // "Settings" / "SourceFile".
    std::string ReadSourceFile() const;
    void WriteSourceFile(const std::string& path);

    // Where the store keeps its values (a file, or a registry path on Windows).
    QString Location() const;

    // The application name the user's store is filed under.
    static QString ProgramName();

private:
    std::unique_ptr<QSettings> settings_;
};

} // namespace glintwell
