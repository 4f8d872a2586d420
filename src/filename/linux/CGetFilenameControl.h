#pragma once

#include <cstdint>
#include <optional>

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include "CDDXFileFileNameDialog.h"
#include "CDDXFileModifyButton.h"

class QCompleter;
class QEvent;
class QFileSystemModel;
class QWidget;

namespace glintwell {

// Options of the path completion: suggestions in a list under the field.
inline constexpr std::uint32_t ACO_AUTOSUGGEST = 0x1;
inline constexpr std::uint32_t ACO_FILTERPREFIXES = 0x8;

// A file-name field: takes over an existing single-line edit of a dialog, puts a "..."
// browse button into the right end of the edit's rectangle and completes paths while the
// user types. The file name is the edit's text (GetWindowText / SetWindowText); the
// control does not check it.
//
// The control is a member of its dialog and must not outlive the dialog's widgets.
class CGetFilenameControl : public QObject {
    Q_OBJECT
public:
    CGetFilenameControl();
    ~CGetFilenameControl() override;
    CGetFilenameControl(const CGetFilenameControl&) = delete;
    CGetFilenameControl& operator=(const CGetFilenameControl&) = delete;

    // Takes over `hEdit` (a QLineEdit of a dialog) and creates the browse button with the
    // item identifier `nButtonID` (0xFFFFFFFF reads as -1). False when `hEdit` is no edit,
    // when another control already owns it, or when the button cannot be made.
    bool AttachToEdit(QWidget* hEdit, std::uint32_t nButtonID);

    // Runs the file dialog; an accepted file's full path replaces the edit's text.
    virtual void Browse();
    // Places the button at the right end of the edit's rectangle and narrows the edit.
    virtual bool CreateBrowseButton(std::uint32_t nButtonID);
    // Fills the texts that are still empty from the string table, in a fixed order; false
    // at the first text that cannot be had (the later ones stay as they are).
    virtual bool LoadDefaultTexts();
    // Sets up path completion on the edit (when m_bAutoComplete); false when it could not.
    virtual bool InitAutoComplete();

    // The edit has been enabled or disabled: the button follows.
    void OnEnable(bool bEnable);

    // The edit this control has taken over, or null before that.
    QLineEdit* GetSafeHwnd() const { return m_pEdit; }
    QString GetWindowText() const;
    void SetWindowText(const QString& text);

    CDDXFileModifyButton& Button() { return m_Button; }
    QCompleter* Completer() const { return m_pAutoComplete; }

    // Texts and options; set them before the control is attached to replace the defaults.
    QString m_sDialogTitle;
    QString m_sFilter;
    QString m_sOKButtonText;
    QString m_sButtonCaption;
    QString m_sTooltipText;
    std::uint32_t m_dwDialogFlags = OFN_HIDEREADONLY;
    std::uint32_t m_dwStructSize = 0;
    bool m_bVistaDialog = true;
    bool m_bAutoComplete = true;
    std::uint32_t m_dwAutoCompleteOptions = ACO_AUTOSUGGEST | ACO_FILTERPREFIXES;

protected:
    // The width and height of `text` in the dialog's font, or nothing when the dialog has
    // nothing to measure with.
    virtual std::optional<QSize> MeasureText(const QString& text) const;
    // A text of the string table.
    virtual std::optional<QString> LoadString(unsigned id) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CDDXFileModifyButton m_Button;
    QPointer<QLineEdit> m_pEdit;
    QCompleter* m_pAutoComplete = nullptr; // owned (child of this object)
    QFileSystemModel* m_pACList = nullptr; // owned (child of the completer)
};

} // namespace glintwell
