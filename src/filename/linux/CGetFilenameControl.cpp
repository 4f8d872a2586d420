/*
 * Joins a line edit, a browse button and a path completer into one field that hands out a file
 * name as bytes. Typed and browsed names are text and leave as UTF-8. A name set from bytes that
 * text cannot carry is remembered beside the text that shows it, and those bytes are handed out
 * only while the edit still holds that text.
 */
#include "CGetFilenameControl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>

#include "CDDXFileFileNameDialog.h"
#include "HomeFolderCompleter.h"
#include "ModalRunner.h"

namespace glintwell {

const QString CGetFilenameControl::kDialogTitle = QStringLiteral("Please specify a file");
const QString CGetFilenameControl::kOkButtonText = QStringLiteral("OK");
const QString CGetFilenameControl::kButtonCaption = QStringLiteral("...");
const QString CGetFilenameControl::kTooltipText = QStringLiteral("Browse...");
const QString CGetFilenameControl::kFilter = QStringLiteral(
    "Pictures (*.jpg *.jpeg *.png)|*.jpg;*.jpeg;*.jpe;*.jfif;*.png|"
    "JPEG Files (*.jpg;*.jpeg;*.jpe;*.jfif)|*.jpg;*.jpeg;*.jpe;*.jfif|"
    "All Files (*.*)|*.*||");

CGetFilenameControl::CGetFilenameControl(QWidget* parent)
    : QWidget(parent), m_pEdit(new QLineEdit(this)),
      m_pButton(new CDDXFileModifyButton(kButtonCaption, kTooltipText, this)),
      m_pAutoComplete(new HomeFolderCompleter(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(m_pEdit, 1);
    layout->addWidget(m_pButton);
    // Focus given to the field as a whole lands in the edit, ready for typing.
    setFocusProxy(m_pEdit);
    setTabOrder(m_pEdit, m_pButton);
    m_pEdit->setCompleter(m_pAutoComplete);
    connect(m_pButton, &QPushButton::clicked, this, [this] { Browse(); });
    connect(m_pEdit, &QLineEdit::textChanged, this, &CGetFilenameControl::textChanged);
}

CGetFilenameControl::~CGetFilenameControl() {
    // Detaches the completer while both objects still exist; the base class deletes the child
    // widgets only after this body.
    m_pEdit->setCompleter(nullptr);
}

void CGetFilenameControl::SetHomeFolder(const QString& folder) {
    // The cast holds because the constructor puts a HomeFolderCompleter in this member, which is
    // declared as a plain QCompleter.
    static_cast<HomeFolderCompleter*>(m_pAutoComplete)->SetHomeFolder(folder);
}

void CGetFilenameControl::Browse() {
    QString name = m_pEdit->text();
    // A folder: start in it and list every file.
    if (!name.isEmpty() && (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'))))
        name += QStringLiteral("*.*");

    CDDXFileFileNameDialog dialog(name, kFilter, window());
    dialog.setWindowTitle(kDialogTitle);
    dialog.setLabelText(QFileDialog::Accept, kOkButtonText);
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    const QString chosen = dialog.GetPathName();
    if (chosen.isEmpty())
        return;
    // The dialog hands out names as text: one that is not UTF-8 comes out changed.
    if (!QFileInfo::exists(chosen) && chosen.contains(QChar::ReplacementCharacter)) {
        // A name that exists is accepted even with a replacement character in it, since that
        // character can be a real part of a file's name.
        emit nameRefused(chosen);
        return;
    }
    SetWindowText(chosen);
}

QString CGetFilenameControl::GetWindowText() const {
    return m_pEdit->text();
}

void CGetFilenameControl::SetWindowText(const QString& text) {
    // Drops the bytes of an earlier name. Otherwise setting a text equal to the one that showed it
    // would make FileName return those old bytes.
    m_rawName.reset();
    m_pEdit->setText(text);
}

std::string CGetFilenameControl::FileName() const {
    const QString text = m_pEdit->text();
    // Only equality counts, not whether an edit took place: text changed and then typed back to
    // the shown form gives the original bytes again.
    if (m_rawName && text == m_rawName->shown)
        return m_rawName->bytes;
    return text.toStdString();
}

void CGetFilenameControl::SetFileName(const std::string& bytes) {
    const QByteArray raw = QByteArray::fromStdString(bytes);
    const QString shown = QFile::decodeName(raw);
    m_pEdit->setText(shown);
    m_rawName.reset();
    // The bytes are kept only when the shown text does not encode back to them. With UTF-8 file
    // names, the bytes 61 FF show as "a" and a replacement character, which encodes to 61 EF BF
    // BD, so the original pair is remembered.
    if (QFile::encodeName(shown) != raw)
        m_rawName = RawName{shown, bytes};
}

} // namespace glintwell
