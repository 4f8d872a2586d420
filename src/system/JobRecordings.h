#pragma once

// The recordings of the jobs' exchanges with the writer as every program keeps them: the
// first line's program and platform, and the user's recordings folder (the newest few kept,
// a simulated writer's apart).

#include <string>

#include "WireRecording.h"

namespace glintwell {

// The header of a recording of `job` ("identify", "load" or "restore") by this program on
// this platform; the caller fills in what else it knows.
RecordingHeader JobRecordingHeader(const std::string& job);

// Saves the recording `text` of `job` in the user's recordings folder (a simulated writer's
// in its own); "" or why it was not kept.
std::string KeepJobRecording(const std::string& job, const std::string& text, bool simulatedWriter);

} // namespace glintwell
