/*
 * Starts the Glintwell window from the command line. Version and help requests end the run first,
 * then a bad simulate option does; only after that are Qt and the USB backend set up and control
 * handed to the global application object.
 */
#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "CQVGlintwellApp.h"
#include "LibusbBackend.h"
#include "ProgramVersion.h"
#include "SimulateOption.h"
#include "UsbTransport.h"

namespace {

glintwell::CQVGlintwellApp theApp;

} // namespace

int main(int argc, char* argv[]) {
    // --version and --help are answered without a display, before Qt starts.
    for (int i = 1; i < argc; ++i) {
        // The first match in argument order wins, so "--help --version" prints the help.
        if (std::strcmp(argv[i], "--version") == 0) {
            std::uint32_t most = 0;
            std::uint32_t least = 0;
            glintwell::platform::GetProductVersion(&most, &least);
            // Each 32-bit half holds two 16-bit fields, high one first: most = 0x00010002 prints
            // as "1.2".
            std::printf("glintwell %u.%u.%u.%u\n", unsigned{most >> 16}, unsigned{most & 0xFFFFu},
                        unsigned{least >> 16}, unsigned{least & 0xFFFFu});
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs("Usage: glintwell [--simulate TYPE] [--version] [--help] [Qt options]\n"
                       "\n"
                       "Opens the Glintwell window, which puts a JPEG picture on the stenotype\n"
                       "writer on the USB cable as the screen it shows when it is switched on.\n"
                       "With --simulate TYPE the window talks to a simulated writer of that type\n"
                       "number instead, to try it without a writer.\n"
                       "The command-line tool glintwell-cli does the same from a terminal.\n",
                       stdout);
            return 0;
        }
    }
    // Parsed before QApplication, which removes the options it recognises from argc and argv, so
    // Qt's own options are still present here.
    const glintwell::SimulateOption simulate = glintwell::ParseSimulateOption(argc, argv);
    if (!simulate.problem.empty())
        return glintwell::ReportSimulateOptionProblem(simulate.problem);

    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("glintwell"));

    // The window talks to the writer on the USB cable.
    glintwell::LibusbBackend usb;
    // Needs a name to last until main returns; being declared after usb, it is destroyed before
    // it.
    const glintwell::ScopedUsbBackend installed(usb);

    if (simulate.type)
        theApp.SimulateWriter(*simulate.type);
    theApp.InitInstance();
    return 0;
}
