#pragma once

// What `load` and `restore` share around their writer job: the activity log, absolute file
// names, the read-back check of --verify, and the exit status of a job's outcome.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ActivityLog.h"
#include "JobOutcome.h"
#include "LogFile.h"
#include "ReadBack.h"
#include "SplashWriteSteps.h"

// How a user stops a job on this system, for the help texts.
#if defined(_WIN32)
#define GLINTWELL_STOP_WAYS "Ctrl+C (or closing the console window)"
#else
#define GLINTWELL_STOP_WAYS "Ctrl+C (or SIGTERM)"
#endif

namespace glintwell::cli {

// The activity log in the user's Documents folder. A job on a simulated writer (its type
// given) says so in the log's header, so that a log sent for support cannot pass it off as a
// real one.
class JobLog {
public:
    explicit JobLog(std::optional<std::uint32_t> simulatedType);
    ActivityLog& Log() { return log_; }

private:
    std::unique_ptr<LogFile> file_;
    ActivityLog log_;
};

// `name` made absolute against the current folder, so that the name remembered and logged
// still means the same file elsewhere; `name` itself when that cannot be done.
std::string AbsoluteFileName(const std::string& name);

// The exit status for how a job ended (before the check of --verify).
int JobExitStatus(LoadOutcome outcome);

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
