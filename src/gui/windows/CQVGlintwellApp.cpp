#include "CQVGlintwellApp.h"

#include <objbase.h>
#include <commctrl.h>

namespace glintwell {

bool CQVGlintwellApp::InitInstance(CQVGlintwellDlg::Environment environment) {
    // COM on this thread lets the file-name field complete paths and use the current file
    // dialog; without it both fall back quietly.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

    INITCOMMONCONTROLSEX controls{sizeof controls,
                                  ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);

    {
        CQVGlintwellDlg dialog(std::move(environment));
        dialog.DoModal(); // how it ended does not matter
    }

    if (SUCCEEDED(com))
        CoUninitialize();
    return false;
}

} // namespace glintwell
