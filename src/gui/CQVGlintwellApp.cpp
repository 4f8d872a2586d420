/*
 * Starts the program: the settings store is named before the dialog exists, because the dialog
 * reads its saved file name while setting itself up; the call then stays in the dialog until it
 * closes.
 */
#include "CQVGlintwellApp.h"

#include <QApplication>

#include "CQVGlintwellDlg.h"
#include "ProgramIcon.h"
#include "UserSettings.h"

namespace glintwell {

CQVGlintwellApp::CQVGlintwellApp() = default;

CQVGlintwellApp::~CQVGlintwellApp() = default;

void CQVGlintwellApp::SetRegistryKey() {
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvale L.L.C."));
    QCoreApplication::setApplicationName(QString::fromStdString(platform::ProgramName()));
}

bool CQVGlintwellApp::InitInstance() {
    SetRegistryKey();
    QApplication::setWindowIcon(ProgramIcon());

    CQVGlintwellDlg dialog;
    dialog.DoModal(); // how it ended does not matter
    return false;
}

} // namespace glintwell
