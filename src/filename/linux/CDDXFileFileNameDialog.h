#pragma once

#include <cstdint>

#include <QFileDialog>

namespace glintwell {

class CGetFilenameControl;

// The file dialog's option bit that hides its read-only check box (the platform's dialog
// has no such box, so the bit only travels along).
inline constexpr std::uint32_t OFN_HIDEREADONLY = 0x4;

// The file-open dialog of a file-name field.
class CDDXFileFileNameDialog : public QFileDialog {
    Q_OBJECT
public:
    // `bOpenFileDialog`: an open dialog (an existing file) or a save dialog.
    // `lpszDefExt`: the suffix added to a typed name that has none ("" for none).
    // `lpszFileName`: the initial name; its folder part is where the dialog starts, and a
    // name part without wildcards is preselected.
    // `dwFlags`: option bits (OFN_HIDEREADONLY). `lpszFilter`: the filter list as
    // "description|patterns|...||". `dwSize`: kept for the caller's record only.
    // `bVistaStyle`: true lets the platform show its own dialog where it has one; false
    // always shows the program's own.
    CDDXFileFileNameDialog(bool bOpenFileDialog, const QString& lpszDefExt,
                           const QString& lpszFileName, std::uint32_t dwFlags,
                           const QString& lpszFilter, QWidget* pParentWnd, std::uint32_t dwSize,
                           bool bVistaStyle);
    ~CDDXFileFileNameDialog() override;

    void SetFilenameControl(CGetFilenameControl* control) { m_pFilenameControl = control; }
    CGetFilenameControl* GetFilenameControl() const { return m_pFilenameControl; }

    // Puts the field's OK label on the accept button (the program's own dialog).
    virtual void OnInitDone();

    // The chosen file's full path, in the platform's notation; "" when none was chosen.
    QString GetPathName() const;

    bool IsVistaStyle() const { return m_bVistaStyle; }
    std::uint32_t GetFlags() const { return m_dwFlags; }
    std::uint32_t GetStructSize() const { return m_dwSize; }

private:
    CGetFilenameControl* m_pFilenameControl = nullptr; // not owned
    std::uint32_t m_dwFlags;
    std::uint32_t m_dwSize;
    bool m_bVistaStyle;
};

} // namespace glintwell
