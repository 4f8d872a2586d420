#include <QStandardPaths>

#include "UserBackups.h"

namespace glintwell::platform {

std::string BackupsFolder() {
    // The user's data folder: $XDG_DATA_HOME, ~/.local/share when it is not set.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return {};
    return data.toStdString() + "/glintwell/backups";
}

} // namespace glintwell::platform
