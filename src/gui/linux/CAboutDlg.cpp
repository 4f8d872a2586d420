#include "CAboutDlg.h"

#include "ProgramIcon.h"

namespace glintwell {

CAboutDlg::CAboutDlg(QWidget* parent) : CDialog(AboutDialogTemplate(), parent) {
    setWindowIcon(ProgramIcon());
}

CAboutDlg::~CAboutDlg() = default;

} // namespace glintwell
