#pragma once

#include <optional>
#include <string>

#include <QString>
#include <QWidget>

#include "CDDXFileModifyButton.h"

class QCompleter;
class QLineEdit;

namespace glintwell {

// A file-name field: a line edit with a "..." browse button after it, which opens the file
// dialog; the edit completes paths (after "~/" too) while the user types. The control does
// not check the name. Disabling the control disables both parts.
//
// The name is text in the edit. A name whose bytes are not UTF-8 (a file the program was
// given, or one dropped on it) cannot be shown as it is: the field shows it with
// replacement characters and hands out its bytes unchanged until its text is edited.
class CGetFilenameControl : public QWidget {
    Q_OBJECT
public:
    // Texts of the field and of its file dialog.
    static const QString kDialogTitle;   // "Please specify a file"
    static const QString kOkButtonText;  // "OK"
    static const QString kButtonCaption; // "..."
    static const QString kTooltipText;   // "Browse..."
    // "Pictures (...)|...|JPEG Files (...)|...|All Files (*.*)|*.*||"
    static const QString kFilter;

    explicit CGetFilenameControl(QWidget* parent = nullptr);
    ~CGetFilenameControl() override;

    // Runs the file dialog; an accepted file's full path replaces the text. A chosen file
    // whose name is not UTF-8 cannot be taken from the dialog: the field keeps its text and
    // `nameRefused` is emitted.
    virtual void Browse();

    QLineEdit* Edit() const { return m_pEdit; }
    CDDXFileModifyButton* BrowseButton() const { return m_pButton; }
    QCompleter* Completer() const { return m_pAutoComplete; }

    QString GetWindowText() const;
    void SetWindowText(const QString& text);
    // The file name as bytes: the edit's text in UTF-8, or the bytes it was given by
    // SetFileName while the text is unchanged.
    std::string FileName() const;
    // Shows `bytes` (a file's name as the system has it) in the field.
    void SetFileName(const std::string& bytes);

    // What the home folder is for the "~/" completion (tests); default: the user's.
    void SetHomeFolder(const QString& folder);

signals:
    void textChanged(const QString& text);
    // The browse dialog gave a file whose name is not UTF-8 text.
    void nameRefused(const QString& shownName);

private:
    QLineEdit* m_pEdit = nullptr;
    CDDXFileModifyButton* m_pButton = nullptr;
    QCompleter* m_pAutoComplete = nullptr;
    // The bytes of a name that is not UTF-8, with the text that shows it.
    struct RawName {
        QString shown;
        std::string bytes;
    };
    std::optional<RawName> m_rawName;
};

} // namespace glintwell
