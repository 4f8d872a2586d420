// glintwell-cli replay: plays a recording of a job back to the program, without the writer
// it was made on, and says whether the program sends what the recording holds.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ActivityLog.h"
#include "BackupFolder.h"
#include "CliSupport.h"
#include "Commands.h"
#include "PictureReader.h"
#include "ProgramVersion.h"
#include "QuotedName.h"
#include "RecordedJob.h"
#include "ReplayBackend.h"
#include "Sha256.h"
#include "SystemFiles.h"
#include "TerminalUserInterface.h"
#include "Utf8Path.h"
#include "WholeFile.h"
#include "WriterIdentity.h"
#include "WriterJobSupport.h"

namespace glintwell::cli {
namespace {

// The size limits named in this text are applied elsewhere, the one for the file through
// kRecordingSizeLimit in RunReplay, so they have to be changed together.
const char kUsage[] =
    "Usage: glintwell-cli replay RECORDING [--file FILE]\n"
    "\n"
    "Runs the job a recording names (identify, load or restore, with or without --verify)\n"
    "against a writer played back from the recording instead of the one on the USB cable,\n"
    "and checks that the program sends every request as it was recorded. The first request\n"
    "that differs ends the replay; it is named with the bytes the recording expected and\n"
    "the bytes the program sent. Nothing of yours is changed: the job's log, settings and\n"
    "backups go to a temporary folder that is removed afterwards.\n"
    "\n"
    "The recordings of your last jobs are in the folder 'glintwell-cli report' names.\n"
    "A recording is read only from a regular file of at most 64 MiB, with lines of at most\n"
    "1 MiB; the texts it holds are printed with control characters written as \\xHH.\n"
    "\n"
    "Options:\n"
    "  --file FILE   the picture the recorded Load sent, or the backup the recorded restore\n"
    "                put back (a recording keeps only their length and SHA-256)\n"
    "  -h, --help    show this help\n"
    "\n"
    "Exit status:\n"
    "  0  the program sent every request as recorded, to the recording's end\n"
    "  1  it sent something else, or stopped early\n"
    "  2  bad option or missing argument\n"
    "  3  the recording or the file could not be read\n"
    "  9  the recording's Load sent a picture (or its restore put back a backup) and\n"
    "     --file was not given: the job cannot be replayed without it\n";

// The file may stay empty: an identify job needs none, and RunReplay decides from the recording's
// header whether one is missing.
struct ReplayOptions {
    std::string recording;
    std::string file;
    bool help = false;
};

// There is no "--" here as in load, so a recording whose name starts with a dash must be given
// with a folder in front, as in "./-job".
std::string ParseArguments(int argc, char** argv, ReplayOptions& opt) {
    bool haveRecording = false;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const SplitOption s = Split(arg);
        if ((s.name == "-h" || s.name == "--help") && !s.has_value) {
            opt.help = true;
            continue;
        }
        // Takes the value attached or as the next argument; both ways meet in the empty check
        // below. Given twice, the last one counts.
        if (s.name == "--file") {
            if (s.has_value) {
                opt.file = std::string(s.value);
            } else if (i + 1 < argc) {
                opt.file = argv[++i];
            } else {
                return "option --file needs a value";
            }
            if (opt.file.empty())
                return "option --file needs a file name";
            continue;
        }
        if (arg.starts_with("-") && arg != "-")
            return "unknown option '" + std::string(s.name) + "'";
        if (haveRecording)
            return "unexpected argument '" + std::string(arg) + "' (one recording at a time)";
        haveRecording = true;
        opt.recording = arg;
    }
    // Checked after the loop so that --help works without a recording.
    if (!opt.help && !haveRecording)
        return "no recording given";
    return {};
}


// The job's settings, kept in memory only.
class MemorySettings final : public SettingsStore {
public:
    // The line break between the two names keeps pairs apart that would otherwise run together,
    // such as "ab" with "c" and "a" with "bc". An entry never written reads as an empty text.
    std::string ReadText(const std::string& section, const std::string& entry) const override {
        const auto it = texts_.find(section + "\n" + entry);
        return it == texts_.end() ? std::string() : it->second;
    }
    void WriteText(const std::string& section, const std::string& entry,
                   const std::string& value) override {
        texts_[section + "\n" + entry] = value;
    }

private:
    // Goes with the object, so each replay starts without settings and leaves the user's own
    // untouched.
    std::map<std::string, std::string> texts_;
};

// The played-back writer needs no pause before it is let go.
class NoWaitClock final : public Clock {
public:
    // The time is the real one, but a sleep returns at once and doesn't move it forward, so code
    // that sleeps must not expect Now to have advanced by that much.
    TimePoint Now() override { return Clock::System().Now(); }
    void SleepFor(std::chrono::milliseconds) override {}
};

// A folder of its own below the system's temporary folder, removed when this goes.
class ScratchFolder {
public:
    ScratchFolder() {
        std::error_code error;
        const auto base = std::filesystem::temp_directory_path(error);
        // The clock's count makes the folder's name differ from one run to the next.
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = base / ("glintwell-replay-" + std::to_string(stamp));
        std::filesystem::create_directories(path_, error);
    }
    ~ScratchFolder() {
        std::error_code error;
        // The form with an error code is used because an exception leaving a destructor would end
        // the program. A folder that can't be removed is left behind without a message.
        std::filesystem::remove_all(path_, error);
    }
    // A copy would remove the folder while the other object still uses it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    // Without a name it gives the folder itself. With one it only builds the path and creates
    // nothing.
    std::string Path(const char* name = nullptr) const {
        return Utf8FromPath(name ? path_ / name : path_);
    }

private:
    std::filesystem::path path_;
};

// A text from a recording as it may go to a terminal: bytes below 0x20, 0x7F and the C1
// controls' UTF-8 form written as \xHH, so that no escape sequence reaches the terminal.
std::string Printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Plain char may be signed; bytes from 0x80 up would then be negative and count as below
        // 0x20, which would spoil ordinary UTF-8 letters.
        const auto c = static_cast<unsigned char>(text[i]);
        // In UTF-8 the C1 controls are 0xC2 followed by 0x80 to 0x9F. The length is tested before
        // the next byte is read, and 0xC2 before any other byte is copied as it is.
        const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        // The backslash is escaped too, so that a text holding the four characters \x1B comes out
        // as \x5Cx1B and can't be taken for an escaped control byte.
        if (c < 0x20 || c == 0x7F || c == '\\' || c1) {
            // A C1 pair is written as one code, and ++i skips its second byte: 0xC2 0x9B gives
            // \x9B. The escape byte 0x1B gives \x1B, from 0x1B >> 4 = 1 and 0x1B & 15 = 11, which
            // is B.
            const auto shown = c1 ? static_cast<unsigned char>(text[++i]) : c;
            out += "\\x";
            out += kHex[shown >> 4];
            out += kHex[shown & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Reads the file `name` whole into `text` (at most `limit` bytes); "" or why not, a file
// that does not open in the words the windows use.
std::string ReadProblem(const std::string& name, std::string& text, std::size_t limit) {
    // Asked first so that a file that doesn't open gets the familiar words; the read after it has
    // its own messages and applies the limit.
    if (std::string why = OpenProblem(name); !why.empty())
        return why;
    return ReadRegularFile(name, text, limit);
}

} // namespace

// Reads and parses the recording, makes sure the file it needs is there, runs the job on a
// played-back writer and takes the exit status from the comparison of requests, not from how the
// job ended.
int RunReplay(int argc, char** argv) {
    ReplayOptions opt;
    const std::string problem = ParseArguments(argc, argv, opt);
    if (!problem.empty())
        return UsageError("replay", problem);
    if (opt.help) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }

    opt.recording = NameAsFound(opt.recording);
    if (!opt.file.empty())
        opt.file = NameAsFound(opt.file);
    std::string text;
    if (const std::string why = ReadProblem(opt.recording, text, kRecordingSizeLimit);
        !why.empty()) {
        std::fprintf(stderr, "glintwell-cli replay: cannot read %s: %s\n",
                     Quoted(opt.recording).c_str(), why.c_str());
        return kExitUnreadable;
    }
    std::string why;
    std::optional<WireRecording> recording = ParseRecording(text, why);
    if (!recording) {
        std::fprintf(stderr, "glintwell-cli replay: %s: %s\n", opt.recording.c_str(), why.c_str());
        return kExitUnreadable;
    }
    // A copy, because the recording is moved into the ReplayBackend below while the header is
    // still needed after that.
    const RecordingHeader header = recording->header;
    std::printf("Recording: %s job%s by Glintwell %s on %s, %zu transfers\n",
                Printable(header.job).c_str(), header.verify ? " with --verify" : "",
                Printable(header.program).c_str(), Printable(header.platform).c_str(),
                recording->transfers.size());
    // A Load or restore that had its file read it again in the replay: without it the job
    // would stop at "Unable to open" and the replay report a difference that is none.
    if (opt.file.empty() && !header.pictureSha256.empty() &&
        (header.job == "load" || header.job == "restore")) {
        std::fprintf(stderr,
                     header.job == "load"
                         ? "glintwell-cli replay: the recorded Load sent a picture, which the "
                           "recording keeps only by its length and SHA-256: give that picture "
                           "with --file PICTURE\n"
                         : "glintwell-cli replay: the recorded restore put back a backup, which "
                           "the recording keeps only by its length and SHA-256: give that "
                           "backup with --file BACKUP\n");
        return kExitFileNeeded;
    }
    // Only compares the file with the recorded hash; the bytes are dropped afterwards and the job
    // is given the file by name. A recording without a hash has nothing to compare with, so the
    // file isn't read here.
    if (!opt.file.empty() && !header.pictureSha256.empty()) {
        std::string bytes;
        if (const std::string why =
                ReadProblem(opt.file, bytes, static_cast<std::size_t>(kMaxPictureBytes));
            !why.empty()) {
            std::fprintf(stderr, "glintwell-cli replay: cannot read %s: %s\n",
                         Quoted(opt.file).c_str(), why.c_str());
            return kExitUnreadable;
        }
        // Compares hex digits as text, so the recording must write them in the same letter case as
        // Sha256Hex. A difference is only a warning: the replay then shows where the requests
        // part.
        if (platform::Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                          bytes.size())) != header.pictureSha256) {
            std::fprintf(stderr,
                         "glintwell-cli replay: %s is not the file the recorded job sent (its "
                         "SHA-256 differs); replaying with it all the same\n",
                         opt.file.c_str());
        }
    }

    // The recording is empty of use from here on; the number of transfers is asked of the backend
    // instead.
    ReplayBackend replay(std::move(*recording), &platform::Sha256Hex);
    UsbTransport transport(replay);
    NoWaitClock clock;
    int status = kExitOk;
    if (header.job == "identify") {
        // The identity shown is made from recorded answers, and whether the writer was simulated
        // comes from the header, as no real connection is there to ask.
        const int shown =
            PrintIdentity(IdentifyWriter(transport, clock), header.simulated.has_value());
        static_cast<void>(shown); // how the writer answered is the recording's, not ours
    } else {
        // First in this block so that it is destroyed last, after the log and the backups that
        // were given paths inside it.
        const ScratchFolder scratch;
        const std::unique_ptr<LogFile> logFile = platform::NewLogFile();
        ActivityLog log(*logFile, clock, scratch.Path(), platform::GetProductVersionText());
        MemorySettings settings;
        const std::unique_ptr<PictureFile> file = platform::NewPictureFile();
        BackupFolder backups(scratch.Path("backups"), &platform::SaveNewFileWhole, clock);
        TerminalUserInterface ui(AbsoluteFileName(opt.file));
        RecordedJobParts parts{log, settings, *file, backups, ui, clock};
        const RecordedJobEnd end = RunRecordedJob(header, transport, parts);
        // Identify was handled above, so this is about the other names. An unknown one counts as
        // an unreadable recording, and the requests aren't compared.
        if (!end.known) {
            std::fprintf(stderr,
                         "glintwell-cli replay: the recording names a job this program "
                         "does not know: '%s'\n",
                         Printable(header.job).c_str());
            return kExitUnreadable;
        }
        std::printf("Replayed job: %s\n", end.text.c_str());
    }
    // Asked only once the job has ended, because requests left over in the recording are a
    // difference too. An empty text means that all matched, so a recorded job that failed and
    // fails the same way again gives status 0.
    const std::string verdict = replay.Verdict();
    if (verdict.empty()) {
        std::printf("Replay: the program sent every request as recorded (%zu transfers).\n",
                    replay.Recorded());
        return status;
    }
    std::fprintf(stderr, "Replay differs: %s\n", verdict.c_str());
    return kExitFailed;
}

} // namespace glintwell::cli
