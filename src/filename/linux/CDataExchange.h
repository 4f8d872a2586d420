#pragma once

class QWidget;

namespace glintwell {

// One data exchange between a dialog and its member controls: which dialog, which
// direction, and the item that the exchange is working on.
class CDataExchange {
public:
    CDataExchange(QWidget* dialog, bool saveAndValidate)
        : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}

    // Marks item `nIDC` as the one being exchanged and returns its window (or null).
    QWidget* PrepareCtrl(int nIDC);
    // The same for an edit item.
    QWidget* PrepareEditCtrl(int nIDC);

    QWidget* m_pDlgWnd;
    bool m_bSaveAndValidate; // true: from the controls to the members
    int m_idLastControl = 0;
    bool m_bEditLastControl = false;
};

} // namespace glintwell
