#pragma once

#include "CDialog.h"

namespace glintwell {

// The About box: the program icon, "Glintwell: " and "Version 2.0" on two lines, and OK.
class CAboutDlg : public CDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;
};

} // namespace glintwell
