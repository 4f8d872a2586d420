#pragma once

#include <string>

namespace glintwell {

// The per-user settings store. It holds one value: the last converted picture's path,
// section "Settings", entry "SourceFile". Each platform keeps it in its own place; texts
// are kept byte for byte, and a missing or unreadable value reads as "". A failed write is
// not reported, as with any setting.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    virtual std::string ReadText(const std::string& section, const std::string& entry) const = 0;
    virtual void WriteText(const std::string& section, const std::string& entry,
                           const std::string& text) = 0;

    // "Settings" / "SourceFile".
    std::string ReadSourceFile() const { return ReadText(kSection, kSourceFileEntry); }
    void WriteSourceFile(const std::string& path) { WriteText(kSection, kSourceFileEntry, path); }

    static constexpr char kOrganisation[] = "Quorvale L.L.C.";
    static constexpr char kSection[] = "Settings";
    static constexpr char kSourceFileEntry[] = "SourceFile";
};

} // namespace glintwell
