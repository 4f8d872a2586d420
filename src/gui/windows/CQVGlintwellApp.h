#pragma once

#include "CQVGlintwellDlg.h"

namespace glintwell {

// The program: sets up COM and the common controls on the window's thread, runs the main
// dialog modally, and the process ends when the dialog closes. The settings are filed
// under "Quorvale L.L.C." and the program file's name (see UserSettings.h).
class CQVGlintwellApp {
public:
    // Always false: there is nothing to run after the dialog.
    bool InitInstance(CQVGlintwellDlg::Environment environment = {});
};

} // namespace glintwell
