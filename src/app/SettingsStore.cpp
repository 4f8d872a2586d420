/*
 * Keeps texts for the user in a QSettings store. The constructor chooses where the store lives,
 * and the source file methods go through ReadText and WriteText, which use Key to join section and
 * entry into the path QSettings looks up. Each write is followed by a sync, so a new value does
 * not wait in memory.
 */
#include "SettingsStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QString>

namespace glintwell {
namespace {

// These names decide where a value is filed; after a change to one of them, values saved earlier
// are no longer found.
constexpr char kOrganisation[] = "Quorvale L.L.C.";
constexpr char kSection[] = "Settings";
constexpr char kSourceFileEntry[] = "SourceFile";

QString Key(const std::string& section, const std::string& entry) {
    return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(entry);
}

} // namespace

QString SettingsStore::ProgramName() {
    // The program file's own name, not the name it was started under.
    if (QCoreApplication::instance() != nullptr) {
        // completeBaseName cuts at the last dot only, so a program file "tool-2.0" gives "tool-2".
        const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
        if (!name.isEmpty())
            return name;
    }
    // Lets a store built before the application object still find its name where /proc exists.
    const QString name = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (!name.isEmpty())
        return QFileInfo(name).completeBaseName();
    return QCoreApplication::applicationName();
}

SettingsStore::SettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QString::fromLatin1(kOrganisation), ProgramName())) {}

SettingsStore::SettingsStore(const QString& iniFile)
    : settings_(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

// Defined here because unique_ptr needs the full QSettings type to delete it, and the header only
// declares that class.
SettingsStore::~SettingsStore() = default;

QString SettingsStore::Location() const {
    return settings_->fileName();
}

std::string SettingsStore::ReadText(const std::string& section, const std::string& entry) const {
    // A missing entry and one stored as an empty text both come back as "", so callers cannot tell
    // them apart.
    const QVariant value = settings_->value(Key(section, entry));
    if (!value.canConvert<QString>())
        return {};
    return value.toString().toStdString();
}

void SettingsStore::WriteText(const std::string& section, const std::string& entry,
                              const std::string& text) {
    settings_->setValue(Key(section, entry), QString::fromStdString(text));
    // Written out at once; a failure to store it is not reported, as with any setting.
    settings_->sync();
}

std::string SettingsStore::ReadSourceFile() const {
    return ReadText(kSection, kSourceFileEntry);
}

void SettingsStore::WriteSourceFile(const std::string& path) {
    WriteText(kSection, kSourceFileEntry, path);
}

} // namespace glintwell
