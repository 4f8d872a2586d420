/*
 * Shows the report's text in a read-only view and ends as accepted on Save or rejected on Cancel.
 * It writes no file itself: the dialog's result is all that tells the two apart. The widgets are
 * children of the dialog and go with it.
 */
#include "ReportPreviewDlg.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace glintwell {

ReportPreviewDlg::ReportPreviewDlg(const QString& text, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Save Problem Report"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("This is the report as it will be saved. Your home folder is written as "
                       "~ and each picture as \"picture 1.jpg\" and so on."),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    // Long lines scroll sideways, so the line breaks seen are those of the text itself.
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text_->setPlainText(text);
    layout->addWidget(text_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    // Only the label changes; the button keeps its accept role and still triggers accepted.
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("&Save..."));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(720, 480);
}

ReportPreviewDlg::~ReportPreviewDlg() = default;

} // namespace glintwell
