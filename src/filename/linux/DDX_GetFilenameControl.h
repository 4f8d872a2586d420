#pragma once

#include <cstdint>

namespace glintwell {

class CDataExchange;
class CGetFilenameControl;

// Binds `rControl` to the dialog's edit item `nIDC` at the dialog's first data exchange;
// every later exchange leaves it alone. No text moves either way. False when the edit was
// there but could not be taken over: the exchange has failed. An item that does not exist
// is passed over silently.
bool DDX_GetFilenameControl(CDataExchange* pDX, int nIDC, CGetFilenameControl& rControl,
                            std::uint32_t nButtonID);

} // namespace glintwell
