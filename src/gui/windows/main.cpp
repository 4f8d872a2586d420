// glintwell.exe: the window, talking to the writer on the USB cable through WinUSB, or with
// "--simulate TYPE" to a simulated writer of that type. A picture's path on the command line
// ("Open with", a picture dropped on the program's icon) is put in the file-name field.
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CQVGlintwellApp.h"
#include "LibrarySearch.h"
#include "RunningMark.h"
#include "SimulateOption.h"
#include "SimulatedWriter.h"
#include "SimulatedWriterStore.h"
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
    glintwell::platform::RestrictLibrarySearch();
    // From the start: setup and the uninstaller then wait until the window is closed.
    glintwell::platform::LeaveRunningMark();
    const glintwell::WindowArguments options =
        glintwell::ParseWindowArguments(glintwell::ArgumentViews(__argc, __argv));
    if (!options.problem.empty()) {
        const std::string text = "The command line was not understood: " + options.problem +
                                 ".\n\nUsage: glintwell [--simulate TYPE] [PICTURE]\n"
                                 "--simulate TYPE: a simulated writer of that type number "
                                 "instead of the one on the USB cable.\n"
                                 "--simulate-fresh TYPE: the same, starting empty.\n"
                                 "PICTURE: put in the file-name field (loaded when you press "
                                 "Load).";
        MessageBoxA(nullptr, text.c_str(), "Glintwell", MB_OK | MB_ICONERROR);
        return 2;
    }

    glintwell::CQVGlintwellDlg::Environment environment;
    std::unique_ptr<glintwell::SimulatedWriterStore> store; // outlives the writer's use
    std::unique_ptr<glintwell::UsbBackend> writer;
    NoWaitClock noWait;
    if (options.simulateType) {
        auto simulated = std::make_unique<glintwell::SimulatedWriter>(*options.simulateType);
        // It shows what the last run left on it, and keeps what it shows for the next.
        store = std::make_unique<glintwell::SimulatedWriterStore>(
            glintwell::SimulatedWriterStore::UserFolder(), *options.simulateType);
        if (const std::string note = store->Attach(*simulated, options.simulateFresh);
            !note.empty())
            MessageBoxA(nullptr, note.c_str(), "Glintwell", MB_OK | MB_ICONWARNING);
        writer = std::move(simulated);
        environment.clock = &noWait;
        environment.titleSuffix = " (simulated writer)";
        environment.simulatedWriter = *options.simulateType;
    } else {
        writer = std::make_unique<glintwell::WinUsbBackend>();
    }
    glintwell::UsbTransport transport(*writer);
    environment.transport = &transport;
    environment.picture = options.picture;

    theApp.InitInstance(std::move(environment));
    return 0;
}
