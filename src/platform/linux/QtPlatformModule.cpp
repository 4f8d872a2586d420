// The Qt platform module's entry points (see QtPlatformModule.h).
#include "QtPlatformModule.h"

#include <type_traits>

#include "QtSettingsStore.h"

using glintwell::SettingsStore;
using glintwell::platform::QtDocumentsFolder;
using glintwell::platform::QtDocumentsFolderFunction;
using glintwell::platform::QtNewUserSettingsFunction;
using glintwell::platform::QtSettingsStore;

extern "C" {

__attribute__((visibility("default"))) SettingsStore*
glintwell_qt_new_user_settings(const char* programName) {
    return new QtSettingsStore(programName);
}

__attribute__((visibility("default"))) void glintwell_qt_documents_folder(std::string* folder) {
    *folder = QtDocumentsFolder();
}

} // extern "C"

// The entry points have the types the loader expects.
static_assert(std::is_same_v<decltype(&glintwell_qt_new_user_settings), QtNewUserSettingsFunction>);
static_assert(std::is_same_v<decltype(&glintwell_qt_documents_folder), QtDocumentsFolderFunction>);
