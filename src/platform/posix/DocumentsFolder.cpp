#include <QStandardPaths>

#include "SystemFiles.h"

namespace glintwell::platform {

std::string DocumentsFolder() {
    // The lookup follows the user's folder settings (XDG user directories) and does not
    // create the folder.
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}

} // namespace glintwell::platform
