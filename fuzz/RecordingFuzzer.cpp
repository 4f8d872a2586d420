// libFuzzer target: any bytes read as a wire recording, as `replay --file` reads one that
// somebody sent us. A recording that reads must write out again as lines that read back to
// the same recording: replay compares the program against exactly what was read, so a field
// that the reader takes but the writer changes (or drops) would make a replay disagree with
// the run it records. Any difference aborts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "WireRecording.h"

namespace {

using glintwell::FormatRecordingHeader;
using glintwell::FormatWireTransfer;
using glintwell::ParseRecording;
using glintwell::RecordingHeader;
using glintwell::WireRecording;
using glintwell::WireTransfer;

bool SameHeader(const RecordingHeader& a, const RecordingHeader& b) {
    return a.program == b.program && a.platform == b.platform && a.job == b.job &&
           a.verify == b.verify && a.simulated == b.simulated && a.pictures == b.pictures &&
           a.identifyReply == b.identifyReply && a.writerType == b.writerType &&
           a.pictureLength == b.pictureLength &&
           (!a.pictureLength || a.pictureSha256 == b.pictureSha256) && a.layout == b.layout;
}

// An open or a close moves no bytes; whatever such a line carries besides is not kept.
bool SameTransfer(const WireTransfer& a, const WireTransfer& b) {
    using glintwell::WireOp;
    if (a.op != b.op || a.ms != b.ms || a.result != b.result)
        return false;
    if (a.op == WireOp::Open || a.op == WireOp::Close)
        return true;
    return (a.op != WireOp::ReadWithin || a.limitMs == b.limitMs) && a.hashed == b.hashed &&
           a.bytes == b.bytes &&
           (!a.hashed || (a.dataLength == b.dataLength && a.dataSha256 == b.dataSha256));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string problem;
    const std::optional<WireRecording> read = ParseRecording(text, problem);
    if (!read) {
        if (problem.empty())
            std::abort(); // a refusal always says why
        return 0;
    }
    std::string written = FormatRecordingHeader(read->header);
    for (std::size_t i = 0; i < read->transfers.size(); ++i)
        written += FormatWireTransfer(read->transfers[i], i + 1);
    std::string again;
    const std::optional<WireRecording> reread = ParseRecording(written, again);
    if (!reread || !SameHeader(read->header, reread->header) ||
        reread->transfers.size() != read->transfers.size())
        std::abort();
    for (std::size_t i = 0; i < read->transfers.size(); ++i) {
        if (!SameTransfer(read->transfers[i], reread->transfers[i]))
            std::abort();
    }
    return 0;
}
