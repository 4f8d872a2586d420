#include <QApplication>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "CQVGlintwellApp.h"
#include "LibusbBackend.h"
#include "ProgramVersion.h"
#include "SimulateOption.h"
#include "UsbTransport.h"

namespace {

glintwell::CQVGlintwellApp theApp;

constexpr char kNoDesktopText[] =
    "glintwell needs a graphical desktop session; glintwell-cli does the same jobs in a "
    "terminal\n";

// Qt ends the program when it finds no display to show the window on; it then says so in
// its own words, which do not help here. Every other message goes on as Qt would print it.
QtMessageHandler qtHandler = nullptr;
void NoDisplayHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        std::fputs(kNoDesktopText, stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (qtHandler != nullptr)
        qtHandler(type, context, message);
}

// True when no display is named for Qt to show the window on.
bool NoDisplayNamed() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return !set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("QT_QPA_PLATFORM");
}

// Prints `problem` and the usage on stderr; returns the exit status for bad options, 2.
int ReportUsageProblem(const std::string& problem) {
    std::fprintf(stderr,
                 "glintwell: %s\n"
                 "Usage: glintwell [--simulate TYPE] [Qt options] [PICTURE]\n"
                 "  --simulate TYPE   try the window without a writer: it talks to a simulated\n"
                 "                    writer of this type number, as glintwell-cli --simulate\n"
                 "  --simulate-fresh TYPE  the same, with a simulated writer that starts empty\n",
                 problem.c_str());
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    // --version and --help are answered without a display, before Qt starts.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::uint32_t most = 0;
            std::uint32_t least = 0;
            glintwell::platform::GetProductVersion(&most, &least);
            std::printf("glintwell %u.%u.%u.%u\n", unsigned{most >> 16}, unsigned{most & 0xFFFFu},
                        unsigned{least >> 16}, unsigned{least & 0xFFFFu});
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs("Usage: glintwell [--simulate TYPE] [--version] [-h|--help] [Qt options] [PICTURE]\n"
                       "\n"
                       "Opens the Glintwell window, which puts a JPEG picture on the stenotype\n"
                       "writer on the USB cable as the screen it shows when it is switched on.\n"
                       "PICTURE is put in the window's file-name field (it is loaded when you\n"
                       "press Load).\n"
                       "With --simulate TYPE the window talks to a simulated writer of that type\n"
                       "number instead, to try it without a writer; it shows what the last run\n"
                       "left on it (--simulate-fresh TYPE: nothing).\n"
                       "The command-line tool glintwell-cli does the same from a terminal.\n",
                       stdout);
            return 0;
        }
    }
    // A bad --simulate is told without a display, before Qt starts; the rest of the command
    // line is read once Qt has taken its own options.
    const glintwell::SimulateOption simulate =
        glintwell::FindSimulateOption(glintwell::ArgumentViews(argc, argv));
    if (!simulate.problem.empty())
        return ReportUsageProblem(simulate.problem);

    if (NoDisplayNamed()) {
        std::fputs(kNoDesktopText, stderr);
        return 1;
    }
    qtHandler = qInstallMessageHandler(NoDisplayHandler);
    QApplication application(argc, argv);
    qInstallMessageHandler(qtHandler);
    QGuiApplication::setDesktopFileName(QStringLiteral("glintwell"));
    std::vector<std::string> rest;
    for (const QString& arg : QCoreApplication::arguments().mid(1))
        rest.push_back(QFile::encodeName(arg).toStdString());
    const std::vector<std::string_view> views(rest.begin(), rest.end());
    const glintwell::WindowArguments arguments = glintwell::ParseWindowArguments(views);
    if (!arguments.problem.empty())
        return ReportUsageProblem(arguments.problem);

    // The window talks to the writer on the USB cable.
    glintwell::LibusbBackend usb;
    glintwell::UsbTransport transport(usb);
    theApp.UseTransport(transport);

    if (arguments.simulateType)
        theApp.SimulateWriter(*arguments.simulateType, arguments.simulateFresh);
    if (arguments.picture)
        theApp.OpenPicture(*arguments.picture);
    theApp.InitInstance();
    return 0;
}
