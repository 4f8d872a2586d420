// The Qt platform module's entry points (see QtPlatformModule.h).
#include "QtPlatformModule.h"

#include <type_traits>

#include "LogindInhibitor.h"
#include "QtSettingsStore.h"

using glintwell::SettingsStore;
using glintwell::ShutdownHoldOff;
using glintwell::platform::LogindInhibitor;
using glintwell::platform::NewPrivateSystemLoginManager;
using glintwell::platform::QtDocumentsFolder;
using glintwell::platform::QtDocumentsFolderFunction;
using glintwell::platform::QtNewShutdownHoldOffFunction;
using glintwell::platform::QtNewUserSettingsFunction;
using glintwell::platform::QtSettingsStore;

extern "C" {

// C linkage keeps the name unmangled, as the lookup by text needs, and the visibility attribute
// exports it even from a build that hides its symbols. programName becomes a std::string on the
// way, so it must not be null.
__attribute__((visibility("default"))) SettingsStore*
glintwell_qt_new_user_settings(const char* programName) {
    return new QtSettingsStore(programName);
}

// The result goes into the caller's string, which must exist: the pointer is not checked.
__attribute__((visibility("default"))) void glintwell_qt_documents_folder(std::string* folder) {
    *folder = QtDocumentsFolder();
}

__attribute__((visibility("default"))) ShutdownHoldOff* glintwell_qt_new_shutdown_holdoff() {
    return new LogindInhibitor(NewPrivateSystemLoginManager());
}

} // extern "C"

// The entry points have the types the loader expects.
static_assert(std::is_same_v<decltype(&glintwell_qt_new_user_settings), QtNewUserSettingsFunction>);
// dlsym gives an untyped pointer, so a changed signature would otherwise show only as a bad call
// at run time.
static_assert(std::is_same_v<decltype(&glintwell_qt_documents_folder), QtDocumentsFolderFunction>);
static_assert(
    std::is_same_v<decltype(&glintwell_qt_new_shutdown_holdoff), QtNewShutdownHoldOffFunction>);
