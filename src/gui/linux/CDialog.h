#pragma once

#include <optional>

#include <QDialog>

#include "DialogTemplate.h"
#include "DialogUnits.h"

class QKeyEvent;
class QLabel;

namespace glintwell {

class CDataExchange;

// A dialog built from a template, with the keyboard of a classic dialog box: the Escape
// key and closing the window give the Cancel command, Enter presses the focused push
// button or, when the focus is on no button, the default button or else the OK command.
// The window is made by Create (or DoModal): the template's controls, then OnInitDialog,
// which runs the first data exchange.
class CDialog : public QDialog {
    Q_OBJECT
public:
    explicit CDialog(const DialogTemplate& dialogTemplate, QWidget* parent = nullptr);
    ~CDialog() override;

    // Makes the controls and initialises the dialog without showing it. False when the
    // dialog ended while it was being initialised (its result tells how).
    bool Create();
    // Creates the dialog if need be and runs it modally; the result it ended with.
    int DoModal();
    // Ends the dialog with `result`.
    void EndDialog(int result);
    bool IsEnded() const { return m_bEnded; }

    // Runs the data exchange in the given direction; on failure shows the error box and
    // returns false.
    bool UpdateData(bool bSaveAndValidate = true);

    const DialogTemplate& Template() const { return m_template; }
    // The dialog's units in pixels of its font.
    const DialogUnits& Units() const { return m_units; }

    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

protected:
    // True puts the focus on the first tab stop.
    virtual bool OnInitDialog();
    // Binds controls to members (and moves data); false when it failed.
    virtual bool DoDataExchange(CDataExchange* pDX);
    virtual void OnOK();
    virtual void OnCancel();

    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildFromTemplate();

    const DialogTemplate& m_template;
    DialogUnits m_units;
    bool m_bCreated = false;
    bool m_bEnded = false;
};

// Binds a control member to the dialog item `nIDC` the first time (later exchanges leave it
// as it is); false when the item is missing or is not of the member's kind.
template <class Control> bool DDX_Control(CDataExchange* pDX, int nIDC, Control*& rControl);

// The text that the dialog's own error box shows when an exchange fails.
inline constexpr char kUnsupportedOperationText[] = "An unsupported operation was attempted.";

} // namespace glintwell

#include "CDataExchange.h"

template <class Control>
bool glintwell::DDX_Control(CDataExchange* pDX, int nIDC, Control*& rControl) {
    if (rControl != nullptr)
        return true;
    rControl = qobject_cast<Control*>(pDX->PrepareCtrl(nIDC));
    return rControl != nullptr;
}
