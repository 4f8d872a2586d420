// glintwell.exe: the window, talking to the writer on the USB cable through WinUSB, or with
// "--simulate TYPE" to a simulated writer of that type.
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CQVGlintwellApp.h"
#include "SimulateOption.h"
#include "SimulatedWriter.h"
#include "UsbTransport.h"
#include "WinUsbBackend.h"

namespace {

// The simulated writer needs no pause before it is let go.
class NoWaitClock final : public glintwell::Clock {
public:
    TimePoint Now() override { return Clock::System().Now(); }
    void SleepFor(std::chrono::milliseconds) override {}
};

glintwell::CQVGlintwellApp theApp;

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    std::vector<std::string> args;
    for (int i = 1; i < __argc; ++i)
        args.emplace_back(__argv[i]);
    const glintwell::WindowOptions options = glintwell::ParseWindowOptions(args);
    if (!options.error.empty()) {
        const std::string text = options.error +
                                 "\n\nUsage: glintwell [--simulate TYPE]\n"
                                 "--simulate TYPE: a simulated writer of that type number "
                                 "instead of the one on the USB cable.";
        MessageBoxA(nullptr, text.c_str(), "Glintwell", MB_OK | MB_ICONERROR);
        return 2;
    }

    glintwell::CQVGlintwellDlg::Environment environment;
    std::unique_ptr<glintwell::UsbBackend> writer;
    NoWaitClock noWait;
    if (options.simulateType) {
        writer = std::make_unique<glintwell::SimulatedWriter>(*options.simulateType);
        environment.clock = &noWait;
        environment.titleSuffix = " (simulated writer)";
    } else {
        writer = std::make_unique<glintwell::WinUsbBackend>();
    }
    const glintwell::ScopedUsbBackend installed(*writer);

    theApp.InitInstance(std::move(environment));
    return 0;
}
