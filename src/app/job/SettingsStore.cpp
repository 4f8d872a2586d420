#include "SettingsStore.h"

namespace glintwell {

std::string SettingsStore::ReadSourceFile() const {
    return ReadText(kSection, kSourceFileEntry);
}

void SettingsStore::WriteSourceFile(const std::string& path) {
    WriteText(kSection, kSourceFileEntry, path);
}

} // namespace glintwell
