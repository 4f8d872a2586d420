#include <QApplication>

#include "CQVGlintwellApp.h"
#include "LibusbBackend.h"
#include "SimulateOption.h"
#include "UsbTransport.h"

namespace {

glintwell::CQVGlintwellApp theApp;

} // namespace

int main(int argc, char* argv[]) {
    const glintwell::SimulateOption simulate = glintwell::ParseSimulateOption(argc, argv);
    if (!simulate.problem.empty())
        return glintwell::ReportSimulateOptionProblem(simulate.problem);

    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("glintwell"));

    // The window talks to the writer on the USB cable.
    glintwell::LibusbBackend usb;
    const glintwell::ScopedUsbBackend installed(usb);

    if (simulate.type)
        theApp.SimulateWriter(*simulate.type);
    theApp.InitInstance();
    return 0;
}
