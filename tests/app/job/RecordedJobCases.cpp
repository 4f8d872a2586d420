/*
 * Runs a job through one shared routine in two settings: against a simulated writer whose traffic
 * is recorded, and against a finished recording that stands in for the writer. Both build the log,
 * settings, backups and file to send from the job's header and the caller's folder, so playback
 * sets the job up as the recording did.
 */
#include "RecordedJobCases.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "ActivityLog.h"
#include "BackupFolder.h"
#include "ExpectedSplash.h"
#include "RecordedJob.h"
#include "RecordingBackend.h"
#include "ReplayBackend.h"
#include "Sha256.h"
#include "SimulatedWriter.h"
#include "SystemFiles.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "WriterCommands.h"

namespace glintwell::test {
namespace {

constexpr std::uint32_t kModelTypes = 23;

// Types 16 and 17 take format 3 and the rest 5, so the restore cases for 16 and 19 cover both.
std::uint32_t PixelFormatOf(std::uint32_t type) {
    return type == 16 || type == 17 ? 3 : 5;
}

std::string RunJob(const RecordingHeader& header, UsbTransport& transport, Clock& clock,
                   const std::string& folder) {
    const std::unique_ptr<LogFile> logFile = platform::NewLogFile();
    ActivityLog log(*logFile, clock, folder, "2.000");
    MemorySettingsStore settings;
    const std::unique_ptr<PictureFile> file = platform::NewPictureFile();
    BackupFolder backups((std::filesystem::path(folder) / "backups").string(),
                         &platform::SaveNewFileWhole, clock);
    // An identify sends no file. For a restore this writes backup.bin again, with the same bytes
    // that were hashed into the header when recording.
    RecordingUi ui({header.job == "identify" ? std::string() : FileSent(header, folder)});
    RecordedJobParts parts{log, settings, *file, backups, ui, clock};
    return RunRecordedJob(header, transport, parts).text;
}

} // namespace

// Names must stay unique because each becomes a recording's file name. Types 0 to 22 give 46
// cases, the two restore types add 6 and the faults 3.
std::vector<RecordedCase> RecordedCases() {
    std::vector<RecordedCase> cases;
    for (std::uint32_t type = 0; type < kModelTypes; ++type) {
        cases.push_back({"identify-" + std::to_string(type), type, "identify"});
        cases.push_back({"load-" + std::to_string(type), type, "load"});
    }
    for (const std::uint32_t type : {16u, 19u}) {
        cases.push_back({"load-verify-" + std::to_string(type), type, "load", true});
        cases.push_back({"restore-" + std::to_string(type), type, "restore"});
        cases.push_back({"restore-verify-" + std::to_string(type), type, "restore", true});
    }
    cases.push_back({"load-late-reply-16", 16, "load", false, RecordedFault::LateReply});
    cases.push_back({"load-after-late-reply-16", 16, "load", false, RecordedFault::AfterLateReply});
    cases.push_back({"load-pulled-cable-16", 16, "load", false, RecordedFault::PulledCable});
    return cases;
}

std::string FileSent(const RecordingHeader& header, const std::string& folder) {
    if (header.job == "load")
        return GLINTWELL_TEST_PICTURE;
    // A picture other than the one a Load of the test picture leaves on the writer.
    std::vector<std::uint8_t> backup = ExpectedSplash(
        ReadFileBytes(GLINTWELL_TEST_PICTURE), PixelFormatOf(header.writerType.value_or(16)));
    // The first and last 64 bytes stay in place and everything between is turned round, so the
    // length does not change.
    std::reverse(backup.begin() + 64, backup.end() - 64);
    const std::string path = (std::filesystem::path(folder) / "backup.bin").string();
    WriteFileText(path, std::string(backup.begin(), backup.end()));
    return path;
}

std::string RecordCase(const RecordedCase& c, const std::string& folder) {
    FakeClock clock;
    SimulatedWriter writer(c.type);
    writer.SetClock(clock);
    if (c.fault == RecordedFault::AfterLateReply) {
        // The job before: its identify reply comes late and stays in the writer.
        writer.ReplyLateTo(0);
        // This job shares the writer and clock with the recorded one but bypasses the recorder, so
        // its requests stay out of the recording.
        UsbTransport before(writer);
        RecordingHeader load;
        load.job = "load";
        RunJob(load, before, clock, folder);
    }
    if (c.fault == RecordedFault::LateReply)
        writer.ReplyLateTo(writer.RequestCount() + 1); // after the identify
    // Block writes count from 1, while the replies above count from 0.
    if (c.fault == RecordedFault::PulledCable)
        writer.UnplugAtBlockWrite(5);

    RecordingBackend recorder(writer, clock, &platform::Sha256Hex);
    UsbTransport transport(recorder);
    RecordingHeader header;
    header.program = "2.000";
#if defined(_WIN32)
    header.platform = "windows";
#else
    header.platform = "linux";
#endif
    header.job = c.job;
    header.verify = c.verify;
    header.simulated = c.type;
    header.writerType = c.type; // for the file a restore sends; the recording notes its own
    // Length and hash describe the file the job will send; an identify leaves both at their
    // defaults.
    if (c.job != "identify") {
        const std::vector<std::uint8_t> sent = ReadFileBytes(FileSent(header, folder));
        header.pictureLength = sent.size();
        header.pictureSha256 = platform::Sha256Hex(sent);
    }
    recorder.Begin(header);
    RunJob(header, transport, clock, folder);
    return recorder.Finish();
}

// The recording's own header picks the job and its file. The verdict is taken after the job has
// ended, since stopping short of the recording's end also counts as a difference.
std::string ReplayRecording(const WireRecording& recording, const std::string& folder,
                            std::string* ended) {
    FakeClock clock;
    ReplayBackend replay(recording, &platform::Sha256Hex);
    UsbTransport transport(replay);
    const std::string text = RunJob(recording.header, transport, clock, folder);
    if (ended != nullptr)
        *ended = text;
    return replay.Verdict();
}

} // namespace glintwell::test
