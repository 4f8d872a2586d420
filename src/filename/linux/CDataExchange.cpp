/*
 * Looks up the dialog item being exchanged and notes in the exchange object which it is and
 * whether it is an edit.
 */
#include "CDataExchange.h"

#include "DialogItems.h"

namespace glintwell {

QWidget* CDataExchange::PrepareCtrl(int nIDC) {
    m_idLastControl = nIDC;
    m_bEditLastControl = false;
    return GetDlgItem(m_pDlgWnd, nIDC);
}

QWidget* CDataExchange::PrepareEditCtrl(int nIDC) {
    QWidget* item = PrepareCtrl(nIDC);
    // Must follow PrepareCtrl, which clears this flag.
    m_bEditLastControl = true;
    return item;
}

} // namespace glintwell
