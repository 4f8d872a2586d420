#include <string>

#include "QtModuleLoader.h"
#include "QtPlatformModule.h"
#include "SystemFiles.h"

namespace glintwell::platform {

std::string DocumentsFolder() {
    // Qt's lookup, from the Qt platform module; without the module there is no folder.
    const auto documentsFolder =
        reinterpret_cast<QtDocumentsFolderFunction>(QtModuleSymbol(kQtDocumentsFolderSymbol));
    std::string folder;
    if (documentsFolder != nullptr)
        documentsFolder(&folder);
    return folder;
}

} // namespace glintwell::platform
