/*
 * Keeps settings in a QSettings file, each under a key made of its section and entry. WriteText
 * chooses between text and a byte array by whether the bytes survive a trip through QString, and
 * ReadText turns either form back into bytes. The constructors differ only in the file behind
 * settings_.
 */
#include "QtSettingsStore.h"

#include <QByteArray>
#include <QSettings>
#include <QString>

namespace glintwell::platform {
namespace {

// QSettings takes the slash as a group separator: "View" and "Zoom" give "View/Zoom", the key Zoom
// in group View.
QString Key(const std::string& section, const std::string& entry) {
    return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(entry);
}

} // namespace

QtSettingsStore::QtSettingsStore(const std::string& programName)
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QString::fromLatin1(kOrganisation),
                                            QString::fromLocal8Bit(programName))) {}

QtSettingsStore::QtSettingsStore(std::unique_ptr<QSettings> settings)
    : settings_(std::move(settings)) {}

std::unique_ptr<QtSettingsStore> QtSettingsStore::InFile(const std::string& iniFile) {
    // make_unique cannot reach the private constructor.
    return std::unique_ptr<QtSettingsStore>(new QtSettingsStore(std::make_unique<QSettings>(
        QString::fromLocal8Bit(iniFile), QSettings::IniFormat)));
}

// Defined here because deleting a QSettings needs its full type, which the header only declares.
QtSettingsStore::~QtSettingsStore() = default;

std::string QtSettingsStore::Location() const {
    return settings_->fileName().toStdString();
}

std::string QtSettingsStore::ReadText(const std::string& section, const std::string& entry) const {
    const QVariant value = settings_->value(Key(section, entry));
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray().toStdString();
    // An entry that was never written ends here, as an empty string.
    if (!value.canConvert<QString>())
        return {};
    return value.toString().toStdString();
}

void QtSettingsStore::WriteText(const std::string& section, const std::string& entry,
                                const std::string& text) {
    const QByteArray bytes = QByteArray::fromStdString(text);
    const QString asText = QString::fromUtf8(bytes);
    // fromUtf8 replaces invalid bytes, so a lone FF would come back as EF BF BD and fail this
    // comparison.
    if (asText.toUtf8() == bytes)
        settings_->setValue(Key(section, entry), asText);
    else
        settings_->setValue(Key(section, entry), bytes); // not UTF-8: kept as it is
    // Written out at once; a failure to store it is not reported, as with any setting.
    settings_->sync();
}

} // namespace glintwell::platform
