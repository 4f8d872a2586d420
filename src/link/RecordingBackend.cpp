/*
 * Forwards opens, closes and transfers to the wrapped backend first and, while a recording runs,
 * notes them afterwards, so the caller gets the writer's own result unchanged. Begin resets the
 * state, each call appends to `kept_`, and Finish turns that into text and empties it. The code of
 * the last request written links the calls: it helps decide how a reply is kept and which reply is
 * the identify reply.
 */
#include "RecordingBackend.h"

#include <algorithm>

#include "Packet.h"
#include "WriterCommands.h"

namespace glintwell {

RecordingBackend::RecordingBackend(UsbBackend& writer, Clock& clock, Sha256Hex sha256)
    : writer_(writer), clock_(clock), sha256_(std::move(sha256)) {}

void RecordingBackend::Begin(RecordingHeader header) {
    // A recording still under way is dropped here, without being returned as text.
    kept_ = WireRecording{};
    kept_.header = std::move(header);
    // NoteReply fills only an empty identify reply, so one passed in by the caller would block the
    // one from this job.
    kept_.header.identifyReply.clear();
    started_ = clock_.Now();
    lastRequestCode_ = 0;
    recording_ = true;
}

std::string RecordingBackend::Finish() {
    if (!recording_)
        return {};
    recording_ = false;
    std::string text = FormatRecordingHeader(kept_.header);
    // Transfers are numbered from 1, as ReplayBackend counts them in its messages.
    for (std::size_t i = 0; i < kept_.transfers.size(); ++i)
        text += FormatWireTransfer(kept_.transfers[i], i + 1);
    kept_ = WireRecording{};
    return text;
}

WireTransfer RecordingBackend::Noted(WireOp op, int result, std::span<const std::uint8_t> bytes) {
    WireTransfer t;
    t.op = op;
    t.result = result;
    t.ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.Now() - started_).count();
    // Cutting off the header needs at least 32 bytes, so this branch relies on CarriesPictureData
    // being false for anything shorter.
    if (!kept_.header.pictures && CarriesPictureData(bytes, op, lastRequestCode_)) {
        t.hashed = true;
        t.bytes.assign(bytes.begin(), bytes.begin() + kPacketHeaderSize);
        const auto data = bytes.subspan(kPacketHeaderSize);
        t.dataLength = static_cast<std::uint32_t>(data.size());
        t.dataSha256 = sha256_(data);
    } else {
        t.bytes.assign(bytes.begin(), bytes.end());
    }
    return t;
}

bool RecordingBackend::Open() {
    const bool opened = writer_.Open();
    if (recording_)
        kept_.transfers.push_back(Noted(WireOp::Open, opened ? 1 : 0, {}));
    return opened;
}

void RecordingBackend::Close() {
    writer_.Close();
    if (recording_)
        kept_.transfers.push_back(Noted(WireOp::Close, 0, {}));
}

int RecordingBackend::Write(std::span<const std::uint8_t> bytes) {
    const int result = writer_.Write(bytes);
    if (recording_) {
        kept_.transfers.push_back(Noted(WireOp::Write, result, bytes));
        // Updated after the write is noted, for the replies that follow. A write too short for a
        // header sets 0, so that its reply is not matched to the code of an earlier request.
        lastRequestCode_ =
            bytes.size() >= kPacketHeaderSize ? GetLe16(bytes.data() + kCodeOffset) : 0;
    }
    return result;
}

// The bytes that came, never more than the buffer holds.
void RecordingBackend::NoteReply(WireTransfer t, std::span<const std::uint8_t> bytes) {
    if (lastRequestCode_ == kCmdIdentify && t.op == WireOp::Read && t.result > 0 &&
        kept_.header.identifyReply.empty()) {
        kept_.header.identifyReply = t.bytes;
        // The writer type is taken from parameter 0 only when the reply is a full header that
        // itself carries the identify code; other replies are kept without setting it.
        if (bytes.size() >= kPacketHeaderSize &&
            GetLe16(bytes.data() + kCodeOffset) == kCmdIdentify)
            kept_.header.writerType = GetLe32(bytes.data() + kParamOffset);
    }
    kept_.transfers.push_back(std::move(t));
}

int RecordingBackend::Read(std::span<std::uint8_t> buffer) {
    const int result = writer_.Read(buffer);
    if (recording_) {
        // A zero or negative result gives an empty span, while the result itself is still recorded
        // as it came.
        const std::size_t came =
            result > 0 ? std::min(static_cast<std::size_t>(result), buffer.size()) : 0;
        const auto bytes = std::span<const std::uint8_t>(buffer.data(), came);
        NoteReply(Noted(WireOp::Read, result, bytes), bytes);
    }
    return result;
}

int RecordingBackend::ReadWithin(std::span<std::uint8_t> buffer, std::chrono::milliseconds limit) {
    const int result = writer_.ReadWithin(buffer, limit);
    if (recording_) {
        const std::size_t came =
            result > 0 ? std::min(static_cast<std::size_t>(result), buffer.size()) : 0;
        const auto bytes = std::span<const std::uint8_t>(buffer.data(), came);
        WireTransfer t = Noted(WireOp::ReadWithin, result, bytes);
        t.limitMs = limit.count();
        NoteReply(std::move(t), bytes);
    }
    return result;
}

} // namespace glintwell
