#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace glintwell {

class SimulatedConnection;
class SimulatedWriter;
class SimulatedWriterStore;
class UsbTransport;

// The application: names the settings store after the organisation and the program file,
// then runs the main dialog modally; the program ends when the dialog closes. SIGTERM and
// SIGHUP end it as the dialog's EndProgram says: at once when idle, after the picture when
// one is being written.
class CQVGlintwellApp {
public:
    CQVGlintwellApp();
    virtual ~CQVGlintwellApp();
    CQVGlintwellApp(const CQVGlintwellApp&) = delete;
    CQVGlintwellApp& operator=(const CQVGlintwellApp&) = delete;

    // Needs the QApplication. Returns false always: there is nothing to run afterwards.
    virtual bool InitInstance();

    // The window talks to the writer on the USB cable through `transport`, which belongs to
    // the caller and outlives InitInstance; without one no writer is found.
    void UseTransport(UsbTransport& transport) { m_transport = &transport; }
    // The window is to talk to a simulated writer of this type instead of the writer on the
    // USB cable, and to say so in its title. InitInstance makes that writer and a transport
    // to it for as long as the window is open. The simulated writer shows what the last run
    // left on it (with `fresh`, nothing) and keeps what it shows for the next run; a kept
    // picture that cannot be used is said in a box before the window opens.
    void SimulateWriter(std::uint32_t type, bool fresh = false) {
        m_simulateType = type;
        m_simulateFresh = fresh;
    }
    // The picture the program was given: the window opens with it in the file-name field
    // instead of the remembered one (it is not loaded).
    void OpenPicture(std::string path) { m_picture = std::move(path); }
    // While the window is open on a simulated writer: that writer; else null.
    SimulatedWriter* Simulated() const;

    // Names the settings store: organisation "Quorvale L.L.C.", application = the program
    // file's name without its extension.
    static void SetRegistryKey();

private:
    std::optional<std::uint32_t> m_simulateType;
    bool m_simulateFresh = false;
    std::optional<std::string> m_picture;
    UsbTransport* m_transport = nullptr;
    std::unique_ptr<SimulatedWriterStore> m_store; // outlives the simulated writer's use
    std::unique_ptr<SimulatedConnection> m_simulated;
};

} // namespace glintwell
