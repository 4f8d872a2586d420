// glintwell-cli restore: puts a backup that a Load kept back on the writer, through the
// same erase and block writes as the Load, with the same statuses, messages and activity
// log.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CliSupport.h"
#include "Commands.h"
#include "RestoreWorkflow.h"
#include "SimulateOption.h"
#include "StopRequest.h"
#include "SystemFiles.h"
#include "TerminalUserInterface.h"
#include "WriterJobSupport.h"

namespace glintwell::cli {
namespace {

#if defined(_WIN32)
// A macro and not a variable, because kUsage joins it to the literals around it at compile time.
// Its % signs are plain text since the help goes out through fputs; in a printf format they would
// be read as conversions.
#define GLINTWELL_BACKUP_FOLDER "%LOCALAPPDATA%\\Glintwell\\Backups"
#else
#define GLINTWELL_BACKUP_FOLDER                                                                    \
    "$XDG_DATA_HOME/glintwell/backups\n"                                                           \
    "(~/.local/share/glintwell/backups when XDG_DATA_HOME is not set)"
#endif

const char kUsage[] =
    "Usage: glintwell-cli restore [BACKUP] [--verify] [--no-backup] [--simulate TYPE]\n"
    "                             [--record-pictures] [--device LOCATION]\n"
    "\n"
    "Puts a picture the writer showed before back on it. Each Load and each restore first\n"
    "reads the picture it is about to replace from the writer and keeps it as a file named\n"
    "after the writer's type, a sequence number and the time in UTC, such as\n"
    "type-16_000042_2026-12-16_15-01-06Z.bin, in\n" GLINTWELL_BACKUP_FOLDER ".\n"
    "The first backup made for a writer type (most likely the writer's own picture) ends\n"
    "in _first and is always kept; of the others the ten newest are kept. The sequence\n"
    "number orders them, whatever the clock says. 'glintwell-cli backups' lists them.\n"
    "\n"
    "Without BACKUP, the newest backup for the connected writer's type that can be put\n"
    "back is (an empty picture area never is). The file is written as it is, through the\n"
    "same erase and block writes as a Load; a file that is not a splash image of exactly\n"
    "the size this writer takes is refused before anything is erased. When no backup can\n"
    "be made of the picture being replaced, nothing is erased (exit status 7) unless\n"
    "--no-backup is given. Ctrl+C stops at a safe point: before the erase, or after the\n"
    "block being written.\n"
    "\n"
    "Options:\n"
    "  --record-pictures     keep the picture data in the job's recording whole (by default\n"
    "                        only its length and SHA-256 are kept; see 'glintwell-cli report')\n"
    "  --verify              after the last block, read the picture back from the writer\n"
    "                        and compare it with the backup (exit status 1 on a difference)\n"
    "  --no-backup           keep no backup of the picture the writer shows now\n"
    "  --device LOCATION     use the writer connected there (as 'glintwell-cli devices' or\n"
    "                        the list of exit status 8 names it); needed when more than\n"
    "                        one writer is connected\n"
    "  --simulate TYPE       run against a simulated writer of this type number instead of\n"
    "                        the writer on the USB cable; it shows what the last run left\n"
    "                        on it, and keeps what it shows now for the next one\n"
    "  --simulate-fresh TYPE the same with a simulated writer that starts empty\n"
    "  -h, --help            show this help\n"
    "\n"
    "Exit status:\n"
    "  0  the backup has been put back (and, with --verify, read back unchanged)\n"
    "  1  the job failed (no writer, writer refused, no backup for the writer's type, a file\n"
    "     that is not a splash image for this writer, erase or write failed, or the picture\n"
    "     read back differs)\n"
    "  2  bad option or missing argument\n"
    "  3  the backup file could not be opened or read\n"
    "  5  the writer is connected but this user may not open it\n"
    "  6  stopped by " GLINTWELL_STOP_WAYS "\n"
    "     before the job was done\n"
    "  7  no backup could be made of the picture the writer shows: nothing was erased\n"
    "  8  more than one writer is connected and none was chosen: they are listed with\n"
    "     their models and where they are connected; choose one with --device\n";

// An empty device means that none was named, and a simulateType without a value means the writer
// on the USB cable; the optional keeps type 0 apart from "none".
struct RestoreOptions {
    std::string backup;
    std::string device;
    std::optional<std::uint32_t> simulateType;
    bool simulateFresh = false;
    bool verify = false;
    bool recordPictures = false;
    bool noBackup = false;
    bool help = false;
};

// Fills `opt` from the arguments; returns an empty string or what is wrong with them.
std::string ParseArguments(int argc, char** argv, RestoreOptions& opt) {
    // Set by a lone "--": from then on every argument is taken as a backup's name, so a file whose
    // name starts with a dash can be given, as in "-- -old.bin".
    bool onlyFiles = false;
    bool haveBackup = false;
    const std::vector<std::string_view> args = ArgumentViews(argc, argv, 0);
    SimulateOption simulate;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (!onlyFiles && arg == "--") {
            onlyFiles = true;
            continue;
        }
        // True means that the argument was a simulate option, even a wrong one, so the problem has
        // to be looked at before type and fresh are taken over.
        if (!onlyFiles && ReadSimulateOption(args, i, simulate)) {
            if (!simulate.problem.empty())
                return simulate.problem;
            opt.simulateType = simulate.type;
            opt.simulateFresh = simulate.fresh;
            continue;
        }
        // An empty argument has to be caught before arg[0] is read, since an empty view has no
        // first character. A single "-" counts as a backup's name, not as an option.
        if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
            if (haveBackup)
                return "unexpected argument '" + std::string(arg) + "' (one backup at a time)";
            // Passed on, an empty name would look like no BACKUP at all, and a script's unset
            // variable would put the newest backup on the writer.
            if (arg.empty())
                return "the backup's file name is empty";
            haveBackup = true;
            opt.backup = arg;
            continue;
        }
        const SplitOption s = Split(arg);
        // The conditional chain below picks the field to set, and help is its last branch: a flag
        // added to this test but not to the chain would turn on the help instead.
        if (s.name == "-h" || s.name == "--help" || s.name == "--verify" ||
            s.name == "--record-pictures" || s.name == "--no-backup") {
            if (s.has_value)
                return "option " + std::string(s.name) + " takes no value";
            (s.name == "--verify"            ? opt.verify
             : s.name == "--record-pictures" ? opt.recordPictures
             : s.name == "--no-backup"       ? opt.noBackup
                                             : opt.help) = true;
            continue;
        }
        if (s.name == "--device") {
            if (std::string problem = ReadDeviceOption(s, args, i, opt.device); !problem.empty())
                return problem;
            continue;
        }
        return "unknown option '" + std::string(s.name) + "'";
    }
    return {};
}

} // namespace

// The arguments are dealt with before WriterJob is made, so a usage error or --help ends without
// setting up a log, a backup folder or a writer.
int RunRestore(int argc, char** argv) {
    RestoreOptions opt;
    const std::string problem = ParseArguments(argc, argv, opt);
    if (!problem.empty())
        return UsageError("restore", problem);
    if (opt.help) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }

    // Stays empty when no backup was named. AbsoluteFileName below keeps an empty name empty too,
    // so the workflow can still tell that case from a named file.
    if (!opt.backup.empty())
        opt.backup = NameAsFound(opt.backup);
    // Declared before the workflow so that it is destroyed after it: the job's log, backups,
    // writer and stop request are handed on below and must stay alive while the workflow uses
    // them.
    WriterJob job(opt.simulateType, opt.simulateFresh);
    WriterConnection& writer = job.Writer();
    writer.Record("restore", opt.verify, opt.recordPictures);
    const std::unique_ptr<PictureFile> file = platform::NewPictureFile();
    TerminalUserInterface ui(AbsoluteFileName(opt.backup));
    ui.SetNamedWriter(opt.device);
    RestoreWorkflow workflow(job.Log(), job.Backups(), *file, writer.Transport(),
                             writer.WaitClock());
    workflow.SetStopRequest(&job.Stop());
    workflow.SetKeepBackup(!opt.noBackup);
    // Declared outside the if because the callback that Check returns holds this object's address.
    // It must live until Run has returned, and it keeps the comparison's result for Report.
    VerifyCheck verify;
    if (opt.verify)
        workflow.SetWrittenCheck(verify.Check());
    const LoadOutcome outcome = workflow.Run(ui);
    // Comes after Run because, when no BACKUP was given, the path is known once the workflow has
    // chosen one. An empty path records nothing.
    RecordFileSent(writer, workflow.BackupPath());
    ReportBackup(workflow.LastBackup());

    // The outcome becomes a status first; a read-back that differs can then turn 0 into 1. Without
    // --verify there is no result, and the status passes through unchanged.
    int status = verify.Report(JobExitStatus(outcome));
    // NotConnected comes out of JobExitStatus as 1. ReportOpenFailure is given that status and
    // returns the one to use, so its result has to replace the old one for a status such as 5 (no
    // access) to reach the caller.
    if (outcome == LoadOutcome::NotConnected) {
        ReportNoWriterAt(opt.device);
        status = writer.ReportOpenFailure(status);
    }
    return status;
}

} // namespace glintwell::cli
