#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "CQVGlintwellApp.h"
#include "GuiTestSupport.h"

// The window runs on an offscreen screen, with the user's folders (settings, Documents) in
// a temporary home of its own.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    glintwell::test::SetTemporaryHome(home.path());
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
    qputenv("XDG_DOCUMENTS_DIR", QFile::encodeName(home.filePath("Documents")));
    QDir(home.path()).mkpath("Documents");
    glintwell::test::UseUtc();

    QApplication app(argc, argv);
    glintwell::CQVGlintwellApp::SetRegistryKey();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
