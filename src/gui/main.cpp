#include <QApplication>

#include "CQVGlintwellApp.h"
#include "LibusbBackend.h"
#include "UsbTransport.h"

namespace {

glintwell::CQVGlintwellApp theApp;

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("glintwell"));

    // The window talks to the writer on the USB cable.
    glintwell::LibusbBackend usb;
    const glintwell::ScopedUsbBackend installed(usb);

    theApp.InitInstance();
    return 0;
}
