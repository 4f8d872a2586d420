// The user's Documents folder as Qt finds it; part of the Qt platform module.
#include <QStandardPaths>

#include "QtPlatformModule.h"

namespace glintwell::platform {

std::string QtDocumentsFolder() {
    // The lookup follows the user's folder settings (XDG user directories) and does not
    // create the folder.
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}

} // namespace glintwell::platform
