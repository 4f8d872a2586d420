// glintwell-cli load: the Load job from a terminal. The same steps, messages and activity
// log as the window's Load button; statuses go to stdout, messages to stderr as
// "Caption: text".

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "BackupFolder.h"
#include "CliSupport.h"
#include "Commands.h"
#include "LoadWorkflow.h"
#include "PictureReader.h"
#include "PrefaultedBuffers.h"
#include "ScreenRaster.h"
#include "SimulateOption.h"
#include "SplashReadBack.h"
#include "StopRequest.h"
#include "SystemFiles.h"
#include "TerminalUserInterface.h"
#include "UserSettings.h"
#include "Utf8Path.h"
#include "WriterCommands.h"
#include "WriterJobSupport.h"

namespace glintwell::cli {
namespace {

// The two GLINTWELL_ names are macros joined to the neighbouring text by the compiler, so they
// must stay string literals.
const char kUsage[] =
    "Usage: glintwell-cli load PICTURE [--verify] [--no-backup] [--simulate TYPE]\n"
    "                          [--show-written PNG] [--device LOCATION]\n"
    "                          [--fit fit|fill] [--background black|white|edge|#RRGGBB]\n"
    "                          [--dither none|ordered|diffuse] [--record-pictures]\n"
    "\n"
    "Puts a picture on the connected writer as the picture it shows when it is\n"
    "switched on: the same job as the window's Load button, with the same messages and\n"
    "the same activity log (QVUpdate.log in your Documents folder). Like the window, it\n"
    "remembers the last picture it converted (by its full path), but in settings of its\n"
    "own (filed under the program's name, glintwell-cli), so it never changes the name\n"
    "the window offers.\n"
    "\n"
    "Before it erases the writer's picture, it reads that picture back and keeps it as a\n"
    "backup in the folder 'glintwell-cli restore --help' names, and prints where ('glintwell-cli\n"
    "backups' lists them). When no backup can be made (the writer cannot be read, the disk\n"
    "is full, the folder cannot be written), it says why and stops before anything is\n"
    "erased (exit status 7); --no-backup loads without one. An empty picture area is not\n"
    "kept. Ctrl+C stops the job at a safe point: before the erase, or after the block\n"
    "being written.\n"
    "\n" GLINTWELL_CLI_PICTURES "\n"
    "Options:\n"
    "  --verify              after the last block, read the written picture back from the\n"
    "                        writer and compare it with what was sent; a difference is\n"
    "                        reported with the first address that differs (exit status 1)\n"
    "  --no-backup           keep no backup of the picture the writer shows now (it cannot\n"
    "                        be put back afterwards)\n"
    "  --record-pictures     keep the picture data in the job's recording whole (by default\n"
    "                        only its length and SHA-256 are kept; see 'glintwell-cli report')\n"
    "  --simulate TYPE       run against a simulated writer of this type number instead of\n"
    "                        the writer on the USB cable (16 and 17 take the picture in\n"
    "                        18-bit pixels; 0, 18, 19, 20 and 22 in 16-bit pixels; every\n"
    "                        other type refuses it); it is let go at once, without the\n"
    "                        2-second pause a real writer gets before it is disconnected;\n"
    "                        it shows what the last run left on it, and keeps what it\n"
    "                        shows now for the next one\n"
    "  --simulate-fresh TYPE the same with a simulated writer that starts empty\n"
    "  --device LOCATION     use the writer connected there (as 'glintwell-cli devices' or\n"
    "                        the list of exit status 8 names it, e.g. \"bus 1, port 2\");\n"
    "                        needed when more than one writer is connected\n"
    "  --show-written PNG    after the job, write what the simulated writer would now show\n"
    "                        at power-on as an 800 x 480 PNG (needs --simulate)\n"
    "  --fit fit|fill        fit: the whole picture, centred, margins around it (default);\n"
    "                        fill: the picture's centre cropped to the screen's shape\n"
    "                        (5:3), filling the screen\n"
    "  --background black|white|edge|#RRGGBB\n"
    "                        the colour of the margins and of what is transparent in the\n"
    "                        picture: black (default), white, edge (the mean colour of\n"
    "                        the picture's outermost pixels) or any colour as #RRGGBB\n"
    "  --dither none|ordered|diffuse\n"
    "                        smooth gradients on the writer's 16-bit or 18-bit screen:\n"
    "                        none (default) cuts each colour to the writer's bits; ordered\n"
    "                        adds a fixed 8 x 8 pattern; diffuse spreads each pixel's\n"
    "                        rounding error to its neighbours\n"
    "  -h, --help            show this help\n"
    "\n"
    "Exit status:\n"
    "  0  the picture has been loaded (and, with --verify, read back unchanged)\n"
    "  1  the job failed (no writer, writer refused, picture not converted, erase or write\n"
    "     failed, or the picture read back differs)\n"
    "  2  bad option or missing argument\n"
    "  3  the picture file could not be opened or read\n"
    "  4  the PNG could not be written\n"
    "  5  the writer is connected but this user may not open it\n"
    "  6  stopped by " GLINTWELL_STOP_WAYS "\n"
    "     before the job was done\n"
    "  7  no backup could be made of the picture the writer shows: nothing was erased\n"
    "  8  more than one writer is connected and none was chosen: they are listed with\n"
    "     their models and where they are connected; choose one with --device\n";

// Empty texts mean "not given": ParseArguments refuses an empty value for the picture, --device
// and --show-written, so the two cases can't be confused.
struct LoadOptions {
    std::string picture;
    std::optional<std::uint32_t> simulateType;
    bool simulateFresh = false;
    std::string showWritten;
    std::string device;
    FitOptions fit;
    bool verify = false;
    bool recordPictures = false;
    bool noBackup = false;
    bool help = false;
};

// Fills `opt` from the arguments; returns an empty string or what is wrong with them.
std::string ParseArguments(int argc, char** argv, LoadOptions& opt) {
    bool onlyFiles = false;
    bool havePicture = false;
    bool haveShow = false;
    const std::vector<std::string_view> args = ArgumentViews(argc, argv, 0);
    SimulateOption simulate;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // After "--" everything is a file name: "load -- -photo.png" loads "-photo.png". A second
        // "--" is no longer special and is taken as the picture's name.
        if (!onlyFiles && arg == "--") {
            onlyFiles = true;
            continue;
        }
        // Skipped after "--", so that a file whose name looks like a simulate option can still be
        // loaded.
        if (!onlyFiles && ReadSimulateOption(args, i, simulate)) {
            if (!simulate.problem.empty())
                return simulate.problem;
            opt.simulateType = simulate.type;
            opt.simulateFresh = simulate.fresh;
            continue;
        }
        // The empty argument is tested before arg[0] is read, and comes in here to get its own
        // message. A lone "-" is taken as a file name.
        if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
            if (havePicture)
                return "unexpected argument '" + std::string(arg) + "' (one picture at a time)";
            if (arg.empty())
                return "the picture's file name is empty";
            havePicture = true;
            opt.picture = arg;
            continue;
        }
        const SplitOption s = Split(arg);
        const std::string_view name = s.name;
        // Tells an option without a value from one with an empty value attached: the first takes
        // the next argument below, the second is refused as empty.
        std::optional<std::string> value;
        if (s.has_value)
            value = std::string(s.value);
        if (name == "-h" || name == "--help") {
            if (value)
                return "option --help takes no value";
            opt.help = true;
            continue;
        }
        // The nested choice below yields one of three bool members as something that can be
        // assigned to, so a new switch needs both its name in this test and its own branch there.
        if (name == "--verify" || name == "--record-pictures" || name == "--no-backup") {
            if (value)
                return "option " + std::string(name) + " takes no value";
            (name == "--verify"            ? opt.verify
             : name == "--record-pictures" ? opt.recordPictures
                                           : opt.noBackup) = true;
            continue;
        }
        // Tested before a value is fetched, so a mistyped option is reported as unknown and not as
        // lacking a value.
        if (name != "--show-written" && name != "--device" && !IsFitOption(name))
            return "unknown option '" + std::string(name) + "'";
        // The next argument is taken whatever it looks like: "--device --verify" makes "--verify"
        // the location and doesn't switch checking on. Stepping i keeps the loop from reading the
        // value again as an argument.
        if (!value) {
            if (i + 1 >= args.size())
                return "option " + std::string(name) + " needs a value";
            value = std::string(args[++i]);
        }
        // The fit options share one opt.fit, which is passed in again for each of them, so --fit,
        // --background and --dither add up to a single choice.
        if (IsFitOption(name)) {
            if (std::string problem = ReadFitOption(name, *value, opt.fit); !problem.empty())
                return problem;
            continue;
        }
        if (name == "--device") {
            if (!opt.device.empty())
                return "option --device given more than once";
            if (value->empty())
                return "option --device needs a location";
            opt.device = *value;
            continue;
        }
        // Only --show-written can reach this point, as the other names that take a value have
        // already gone on to the next argument. A new option must be handled above here.
        if (haveShow)
            return "option --show-written given more than once";
        if (value->empty())
            return "option --show-written needs a file name";
        haveShow = true;
        opt.showWritten = *value;
    }
    // Help excuses a missing picture but not a bad argument, since those have already returned
    // from the loop.
    if (opt.help)
        return {};
    if (!havePicture)
        return "missing the picture to load";
    // Can only be judged after the loop, because --simulate may come after --show-written.
    if (!opt.showWritten.empty() && !opt.simulateType)
        return "--show-written needs --simulate (only a simulated writer can be looked into)";
    return {};
}

// What the simulated writer shows now: the splash image at the address the job erased, or
// the fixed address when the job erased nothing.
int WriteShownPicture(const SimulatedWriter& writer, const std::string& path, int status) {
    // When there were several erases the last one counts, as its address is where the newest
    // picture belongs. The fixed address lets a refused or early-stopped job still show what was
    // there before.
    const auto erases = writer.RequestsWithCode(kCmdErase);
    const std::uint32_t address = erases.empty() ? 0x00E80000u : erases.back().header.params[0];
    const std::optional<SplashPicture> shown = ReadBackSplash(writer, address);
    if (!shown) {
        std::fprintf(stderr,
                     "glintwell-cli load: the writer holds no splash picture; %s not "
                     "written\n",
                     path.c_str());
        // A failure of the job itself is kept: status 6 stays 6, while 0 becomes 1 because the PNG
        // that was asked for doesn't exist.
        return status == kExitOk ? kExitFailed : status;
    }
    // An empty text means the file was written. As above, only a job that went well takes the
    // write failure's status.
    if (const std::string e = SaveRasterPng(path, shown->raster); !e.empty()) {
        std::fprintf(stderr, "glintwell-cli load: cannot write %s: %s\n", path.c_str(), e.c_str());
        return status == kExitOk ? kExitWriteFailed : status;
    }
    std::printf("What the writer now shows: %s\n", path.c_str());
    return status;
}

} // namespace

// Sets up a LoadWorkflow with everything the command line decided, runs it once and then passes
// one status through the reports, each of which may change it. The setters must all come before
// Run.
int RunLoad(int argc, char** argv) {
    LoadOptions opt;
    const std::string problem = ParseArguments(argc, argv, opt);
    if (!problem.empty())
        return UsageError("load", problem);
    if (opt.help) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }

    // Done first so that the recording, the size check and the terminal interface all work with
    // the same name.
    opt.picture = NameAsFound(opt.picture);
    // Declared before the workflow, which is handed its log, backups and stop request, so that it
    // is destroyed after it.
    WriterJob job(opt.simulateType, opt.simulateFresh);
    WriterConnection& writer = job.Writer();
    writer.Record("load", opt.verify, opt.recordPictures);
    RecordFileSent(writer, opt.picture);
    const std::unique_ptr<SettingsStore> settings = platform::NewUserSettings();
    const std::unique_ptr<PictureFile> picture = platform::NewPictureFile();
    // Run is given nothing but this object, so the picture's name and the chosen location reach
    // the job through it. The name is made absolute because the job remembers the last picture by
    // its full path.
    TerminalUserInterface ui(AbsoluteFileName(opt.picture));
    ui.SetNamedWriter(opt.device);
    LoadWorkflow workflow(job.Log(), *settings, *picture, writer.Transport(), writer.WaitClock());
    // The Load job's large buffers (the file's bytes, the splash image and the raster, and
    // the converter's working rows and ring) find their pages present, made so in one go.
    std::error_code sizeError;
    // The form with an error code doesn't throw. A file that can't be measured only misses the
    // warm-up below; the job still runs and deals with the file itself.
    const std::uintmax_t fileSize =
        std::filesystem::file_size(PathFromUtf8(opt.picture), sizeError);
    // The limit is tested before the cast and the sum, so a huge file doesn't make the program
    // claim memory for it. A picture of 3,000,000 bytes warms that much plus two image buffers
    // plus the converter's share.
    if (!sizeError && fileSize <= kMaxPictureBytes)
        platform::WarmHeap(static_cast<std::size_t>(fileSize) + 2 * LoadWorkflow::kImageBufferSize +
                           kConverterWorkingBytes);
    workflow.SetAllocator(platform::PrefaultingAllocator());
    // A null folder is how --no-backup is passed on; otherwise the job's own backup folder is
    // used.
    workflow.SetBackupFolder(opt.noBackup ? nullptr : &job.Backups());
    workflow.SetStopRequest(&job.Stop());
    // The command line says how the picture is laid on the screen; the settings it keeps
    // of its own do not.
    workflow.SetFitChoice(opt.fit.choice);
    // Kept in the recording as well, since the same file laid out differently gives other picture
    // data.
    writer.RecordLayout(opt.fit.choice);
    // Declared even without --verify, because Report is called in both cases, and outside the if
    // so that the check handed to the workflow still exists during Run.
    VerifyCheck verify;
    if (opt.verify)
        workflow.SetWrittenCheck(verify.Check());
    const LoadOutcome outcome = workflow.Run(ui);

    // The order counts from here on: the outcome gives the first status, the check of the written
    // picture may change it, then a failed connection, and last the PNG. Reporting the backup
    // leaves it alone.
    int status = JobExitStatus(outcome);
    ReportBackup(workflow.LastBackup());
    status = verify.Report(status);
    // Only this outcome asks for the cause. The present status goes in and comes back, replaced
    // when the cause has one of its own, such as 5 for a missing permission.
    if (outcome == LoadOutcome::NotConnected) {
        // Say plainly why, in particular when it is a matter of permission.
        ReportNoWriterAt(opt.device);
        status = writer.ReportOpenFailure(status);
    }
    // Not tied to success: after a failed or stopped job the PNG shows what that job left behind.
    // ParseArguments has already refused --show-written without a simulated writer.
    if (writer.Simulated() && !opt.showWritten.empty())
        status = WriteShownPicture(*writer.Simulated(), opt.showWritten, status);
    return status;
}

} // namespace glintwell::cli
