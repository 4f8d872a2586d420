/*
 * Attaches a file-name control to a dialog's edit item, doing nothing once the control has a
 * window; true also covers having nothing to attach.
 */
#include "DDX_GetFilenameControl.h"

#include "CDataExchange.h"
#include "CGetFilenameControl.h"

namespace glintwell {

bool DDX_GetFilenameControl(CDataExchange* pDX, int nIDC, CGetFilenameControl& rControl,
                            std::uint32_t nButtonID) {
    if (pDX == nullptr || rControl.GetSafeHwnd() != nullptr)
        return true;
    QWidget* item = pDX->PrepareEditCtrl(nIDC);
    if (item == nullptr)
        return true;
    return rControl.AttachToEdit(item, nButtonID);
}

} // namespace glintwell
