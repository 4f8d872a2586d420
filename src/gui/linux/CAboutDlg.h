#pragma once

#include <QDialog>

namespace glintwell {

// The About box: the program icon, "Glintwell: " and "Version 2.0" on two lines, and OK.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;
};

} // namespace glintwell
