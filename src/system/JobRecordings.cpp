// The recordings of the jobs' exchanges, kept the same way by the windows and the
// command-line tool.

#include "JobRecordings.h"

#include "Clock.h"
#include "ProgramVersion.h"
#include "UserRecordings.h"

namespace glintwell {

RecordingHeader JobRecordingHeader(const std::string& job) {
    RecordingHeader header;
    header.program = platform::GetProductVersionText();
#if defined(_WIN32)
    header.platform = "windows";
#else
    header.platform = "linux";
#endif
    header.job = job;
    return header;
}

std::string KeepJobRecording(const std::string& job, const std::string& text,
                             bool simulatedWriter) {
    std::string problem;
    platform::SaveRecording(platform::RecordingsFolder(simulatedWriter), job, text, Clock::System(),
                            problem);
    return problem;
}

} // namespace glintwell
