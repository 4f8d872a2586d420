#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "Clock.h"
#include "SimulatedWriter.h"
#include "UsbTransport.h"

namespace glintwell {

// A writer type number as the programs take it on their command line: decimal, 0 to
// 4294967295, nothing else.
std::optional<std::uint32_t> ParseWriterType(std::string_view text);

// Trying the programs without a writer: a simulated writer of the given type and a
// transport that talks to it.
class SimulatedConnection {
public:
    explicit SimulatedConnection(std::uint32_t type);
    SimulatedConnection(const SimulatedConnection&) = delete;
    SimulatedConnection& operator=(const SimulatedConnection&) = delete;

    SimulatedWriter& Writer() { return writer_; }
    std::uint32_t Type() const { return type_; }
    UsbTransport& Transport() { return transport_; }
    // The real time, but the Load job's waits pass at once: the simulated writer needs no
    // pause before it is let go.
    Clock& WaitClock() { return noWait_; }

private:
    class NoWaitClock final : public Clock {
    public:
        TimePoint Now() override { return Clock::System().Now(); }
        void SleepFor(std::chrono::milliseconds) override {}
    };

    std::uint32_t type_;
    NoWaitClock noWait_;
    SimulatedWriter writer_;
    UsbTransport transport_;
};

} // namespace glintwell
