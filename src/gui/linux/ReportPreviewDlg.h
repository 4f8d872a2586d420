#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;

namespace glintwell {

// The problem report as it will be saved, for the user to read first: the whole text,
// read-only, with Save (accepts) and Cancel (rejects).
class ReportPreviewDlg : public QDialog {
    Q_OBJECT
public:
    explicit ReportPreviewDlg(const QString& text, QWidget* parent = nullptr);
    ~ReportPreviewDlg() override;

    QPlainTextEdit* TextView() const { return text_; }

private:
    QPlainTextEdit* text_ = nullptr;
};

} // namespace glintwell
