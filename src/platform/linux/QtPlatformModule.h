#pragma once

// The Qt platform module: the settings store, the Documents folder and the hold on shutdown
// and sleep (logind over QtDBus), the only services on Linux that need Qt. It is a shared
// module of its own, loaded only when one of them is asked for, so that commands which need
// none (convert, --help, --version) start without mapping Qt and its libraries.

#include <memory>
#include <string>

#include "SettingsStore.h"
#include "ShutdownHoldOff.h"

namespace glintwell::platform {

// The Qt implementations, linked into the module (and directly into tests and tools that
// use Qt anyway).
std::string QtDocumentsFolder();

// The module's entry points, looked up by these names.
inline constexpr char kQtModuleFile[] = "libglintwell-qt.so";
inline constexpr char kQtNewUserSettingsSymbol[] = "glintwell_qt_new_user_settings";
inline constexpr char kQtDocumentsFolderSymbol[] = "glintwell_qt_documents_folder";
inline constexpr char kQtNewShutdownHoldOffSymbol[] = "glintwell_qt_new_shutdown_holdoff";

// A new store of the user's settings for `programName`, owned by the caller.
using QtNewUserSettingsFunction = SettingsStore* (*)(const char* programName);
// Writes the Documents folder's path into `folder`.
using QtDocumentsFolderFunction = void (*)(std::string* folder);
// A new hold on shutdown and sleep through the system's login manager, owned by the caller.
using QtNewShutdownHoldOffFunction = ShutdownHoldOff* (*)();

} // namespace glintwell::platform
