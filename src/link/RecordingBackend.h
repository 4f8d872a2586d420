#pragma once

#include <cstdint>
#include <string>

#include "Clock.h"
#include "UsbBackend.h"
#include "WireRecording.h"

namespace glintwell {

// A backend between the transport and the writer's own backend that writes down every call
// of a job and what came of it: opens and closes, each request and reply with its bytes,
// its result and the time since the job started. Picture data (block writes and memory
// read replies) is kept as its length and SHA-256 unless the job asks for it whole.
// Between jobs it only passes calls on.
class RecordingBackend final : public UsbBackend {
public:
    // `writer`, `clock` and `sha256` belong to the caller and outlive this object.
    RecordingBackend(UsbBackend& writer, Clock& clock, Sha256Hex sha256);

    // Starts a new recording; `header` names the job (its identify reply is filled in
    // from the exchange).
    void Begin(RecordingHeader header);
    bool Recording() const { return recording_; }
    // The header of the recording under way, for what the job learns as it goes.
    RecordingHeader& Header() { return kept_.header; }
    // Ends the recording and returns it as text (empty when none was begun).
    std::string Finish();

    bool Open() override;
    void Close() override;
    int Write(std::span<const std::uint8_t> bytes) override;
    int Read(std::span<std::uint8_t> buffer) override;
    int ReadWithin(std::span<std::uint8_t> buffer, std::chrono::milliseconds limit) override;
    // Passed on to the writer's backend as they are; they move nothing on the wire.
    std::vector<std::string> WriterLocations() override { return writer_.WriterLocations(); }
    void ChooseLocation(const std::string& location) override { writer_.ChooseLocation(location); }

private:
    WireTransfer Noted(WireOp op, int result, std::span<const std::uint8_t> bytes);
    void NoteReply(WireTransfer t, std::span<const std::uint8_t> bytes);

    UsbBackend& writer_;
    Clock& clock_;
    Sha256Hex sha256_;
    bool recording_ = false;
    Clock::TimePoint started_{};
    std::uint16_t lastRequestCode_ = 0;
    WireRecording kept_;
};

} // namespace glintwell
