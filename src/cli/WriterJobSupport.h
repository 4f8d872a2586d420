#pragma once

// What `load` and `restore` share around their writer job: what the job runs with, absolute
// file names, the read-back check of --verify, and the exit status of a job's outcome.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ActivityLog.h"
#include "BackupFolder.h"
#include "CliSupport.h"
#include "JobOutcome.h"
#include "LogFile.h"
#include "ReadBack.h"
#include "SplashWriteSteps.h"
#include "StopOnInterrupt.h"
#include "StopRequest.h"

// How a user stops a job on this system, for the help texts.
#if defined(_WIN32)
#define GLINTWELL_STOP_WAYS "Ctrl+C (or, before the erase, closing the console window)"
#else
#define GLINTWELL_STOP_WAYS "Ctrl+C (or, before the erase, SIGTERM, SIGHUP or SIGQUIT)"
#endif

namespace glintwell::cli {

// What a job on the writer runs with, made in this order: the stop request with Ctrl+C and
// the signals that end a program turned into it, before any other thread starts so that only the job's stop takes
// those signals; the writer; the activity log in the user's Documents folder, whose header
// names a simulated writer so that a log sent for support cannot pass its jobs off as real
// ones; the user's backup folder (a simulated writer's kept apart).
class WriterJob {
public:
    explicit WriterJob(std::optional<std::uint32_t> simulatedType, bool simulatedFresh = false);
    WriterJob(const WriterJob&) = delete;
    WriterJob& operator=(const WriterJob&) = delete;

    StopRequest& Stop() { return stop_; }
    WriterConnection& Writer() { return writer_; }
    ActivityLog& Log() { return log_; }
    BackupFolder& Backups() { return *backups_; }

private:
    StopRequest stop_;
    platform::StopOnInterrupt stopOnInterrupt_;
    WriterConnection writer_;
    std::unique_ptr<LogFile> logFile_;
    ActivityLog log_;
    std::unique_ptr<BackupFolder> backups_;
};

// `name` made absolute against the current folder, so that the name remembered and logged
// still means the same file elsewhere; `name` itself when that cannot be done.
std::string AbsoluteFileName(const std::string& name);

// Notes the file a job sent (the picture or the backup) in its recording, by its length and
// SHA-256; a file that cannot be read is not noted.
void RecordFileSent(WriterConnection& writer, const std::string& path);

// The exit status for how a job ended (before the check of --verify).
int JobExitStatus(LoadOutcome outcome);

// Where the picture the job replaced was kept, or that there was none to keep.
void ReportBackup(const BackupReport& backup);

// --verify: the written picture read back and compared after the last block.
class VerifyCheck {
public:
    // The check to hand to the job.
    WrittenCheck Check();
    // Says what the check found (nothing when it did not run) and returns the exit status
    // with a difference or failed read counted as a failed job.
    int Report(int status) const;

private:
    std::optional<ReadBackResult> result_;
};

} // namespace glintwell::cli
