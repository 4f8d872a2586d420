/*
 * Sets up what a job on the writer needs, and turns its end into printed lines and an exit status.
 * WriterJob brings the stop request, writer, log and backups together for one run, and whether the
 * writer is simulated reaches the last three from the same argument. After the run the outcome
 * becomes a status, which VerifyCheck can turn into a failure if its callback was called during
 * the job.
 */
#include "WriterJobSupport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "Commands.h"
#include "ProgramVersion.h"
#include "SystemFiles.h"
#include "UserBackupFolder.h"
#include "Utf8Path.h"
#include "WholeFile.h"

namespace glintwell::cli {

// log_ is built from *logFile_, so the class has to declare logFile_ first: members are
// initialised in the order of their declaration, not of this list.
WriterJob::WriterJob(std::optional<std::uint32_t> simulatedType, bool simulatedFresh)
    : stopOnInterrupt_(stop_), writer_(simulatedType, simulatedFresh), logFile_(platform::NewLogFile()),
      log_(*logFile_, Clock::System(), platform::DocumentsFolder(),
           platform::GetProductVersionText()),
      backups_(NewUserBackupFolder(Clock::System(), simulatedType.has_value())) {
    if (simulatedType)
        log_.SetTitle(ActivityLog::SimulatedWriterTitle(*simulatedType));
}

// Completes the name from the current folder; the file need not exist. When that fails the name
// comes back unchanged, so the job can still try it.
std::string AbsoluteFileName(const std::string& name) {
    if (name.empty())
        return name;
    try {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(PathFromUtf8(name), error);
        return error ? name : Utf8FromPath(absolute);
    } catch (const std::exception&) {
        return name; // not UTF-8: kept as it was given
    }
}

void RecordFileSent(WriterConnection& writer, const std::string& path) {
    if (path.empty())
        return;
    // A file that cannot be read whole goes unnamed: the job itself says why.
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return;
    writer.RecordPicture(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

int JobExitStatus(LoadOutcome outcome) {
    switch (outcome) {
    case LoadOutcome::Loaded:
        return kExitOk;
    case LoadOutcome::FileNotOpened:
    case LoadOutcome::ReadFailed:
        return kExitUnreadable;
    case LoadOutcome::Stopped:
        return kExitStopped;
    case LoadOutcome::NoBackupMade:
        return kExitNoBackup;
    case LoadOutcome::WriterNotChosen:
        return kExitChooseWriter;
    // Takes in the outcomes not listed above, NotConnected among them; RunRestore may still
    // replace the status for that one.
    default:
        return kExitFailed;
    }
}

void ReportBackup(const BackupReport& backup) {
    if (!backup.attempted)
        return;
    if (backup.erased)
        std::printf("The writer showed no picture (its picture area was empty): nothing to back "
                    "up.\n");
    else if (backup.problem.empty())
        std::printf("Backup of the replaced picture: %s\n", backup.path.c_str());
    // A backup that could not be made has been told of when the job stopped for it.
}

WrittenCheck VerifyCheck::Check() {
    return [this](CCorvaUsb& link, std::uint32_t address, std::span<const std::uint8_t> image) {
        result_ = ReadBackAndCompare(link, address, image);
    };
}

// A difference turns status 0 into 1, but a failure already found is kept: a stopped job stays at
// 6. No result means that the check did not run.
int VerifyCheck::Report(int status) const {
    if (!result_)
        return status;
    if (result_->kind == ReadBackResult::Kind::Same) {
        std::printf("Verified: the writer holds the picture as it was sent.\n");
        return status;
    }
    std::fprintf(stderr, "Verify Error: %s\n", ReadBackMessage(*result_).c_str());
    return status == kExitOk ? kExitFailed : status;
}

} // namespace glintwell::cli
