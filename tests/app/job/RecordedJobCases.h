#pragma once

// The jobs kept as recordings in tests/recordings: how each is recorded against the
// simulated writer, and how a recording is played back to the current code. Shared by the
// replay tests and by make_recordings, which writes the folder anew.

#include <cstdint>
#include <string>
#include <vector>

#include "WireRecording.h"

namespace glintwell::test {

enum class RecordedFault {
    None,
    LateReply,      // the reply to the first backup read comes after the link stopped
                    // waiting for it
    AfterLateReply, // the job after such a job: the open drops the late reply
    PulledCable,    // the cable is pulled during the fifth block write
};

struct RecordedCase {
    std::string name; // the recording's file name without ".jsonl"
    std::uint32_t type = 16;
    std::string job; // "identify", "load" or "restore"
    bool verify = false;
    RecordedFault fault = RecordedFault::None;
};

// Identify and Load for every model type, restore and --verify for a writer of each pixel
// format, and the fault cases on a type-16 writer.
std::vector<RecordedCase> RecordedCases();

// The file a recorded job sends: the test picture for a Load; for a restore a backup made
// from it for the writer's pixel format. Written into `folder`; returns its path.
std::string FileSent(const RecordingHeader& header, const std::string& folder);

// Runs `c` against a simulated writer through a recording backend; the recording's text.
// `folder` is for the job's log, backups and the file it sends.
std::string RecordCase(const RecordedCase& c, const std::string& folder);

// Plays `recording` to the current code; "" when every request was as recorded to the
// recording's end, else what differed. `ended` receives how the job ended.
std::string ReplayRecording(const WireRecording& recording, const std::string& folder,
                            std::string* ended = nullptr);

} // namespace glintwell::test
