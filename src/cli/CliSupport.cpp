/*
 * Serves the sub-commands with option reading, file name checks, PNG saving and the connection to
 * a writer. ReadFitOption and ReadDeviceOption return an empty string on success, otherwise the
 * problem in words fit for UsageError. A WriterConnection puts a recorder in front of either a
 * simulated or a real writer and a transport in front of the recorder, so the exchange passes the
 * recorder whichever writer answers. Record begins the recording, RecordPicture and RecordLayout
 * add to its header, and the destructor closes the transport before it finishes and saves the
 * recording.
 */
#include "CliSupport.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "Commands.h"
#include "JobRecordings.h"
#include "RecordedJob.h"
#include "SimulatedWriterStore.h"
#include "PngEncoder.h"
#include "ProgramVersion.h"
#include "Sha256.h"
#include "SystemFiles.h"
#include "UserRecordings.h"
#include "Utf8Path.h"

namespace glintwell::cli {

bool IsFitOption(std::string_view name) {
    return name == "--fit" || name == "--background" || name == "--dither";
}

// A name that is neither --fit nor --dither is taken as --background, so the caller has to ask
// IsFitOption first. The choice changes only when the value parses.
std::string ReadFitOption(std::string_view name, std::string_view value, FitOptions& options) {
    const bool fit = name == "--fit";
    const bool dither = name == "--dither";
    bool& seen = fit ? options.have_fit : (dither ? options.have_dither : options.have_background);
    if (seen)
        return "option " + std::string(name) + " given more than once";
    seen = true;
    if (dither) {
        const std::optional<DitherMode> mode = ParseDitherMode(value);
        if (!mode)
            return "--dither must be none, ordered or diffuse, not '" + std::string(value) + "'";
        options.choice.dither = *mode;
        return {};
    }
    if (fit) {
        const std::optional<FitMode> mode = ParseFitMode(value);
        if (!mode)
            return "--fit must be fit or fill, not '" + std::string(value) + "'";
        options.choice.mode = *mode;
        return {};
    }
    const std::optional<MarginColour> colour = ParseMarginColour(value);
    if (!colour)
        return "--background must be black, white, edge or #RRGGBB (a colour in hexadecimal), "
               "not '" +
               std::string(value) + "'";
    options.choice.margin = *colour;
    return {};
}

// Cuts at the first '=' only: "--png=a=b" gives the value "a=b". "--png=" has an empty value but
// has_value set, which tells it from "--png". The parts are views into `arg`, whose characters
// must outlive them.
SplitOption Split(std::string_view arg) {
    SplitOption s{arg, {}, false};
    if (arg.starts_with("--")) {
        const std::size_t eq = arg.find('=');
        if (eq != std::string_view::npos) {
            s.name = arg.substr(0, eq);
            s.value = arg.substr(eq + 1);
            s.has_value = true;
        }
    }
    return s;
}

std::string ReadDeviceOption(const SplitOption& option, const std::vector<std::string_view>& args,
                             std::size_t& i, std::string& device) {
    // A filled `device` doubles as the mark that the option was seen, which works because an empty
    // location is refused below.
    if (!device.empty())
        return "option --device given more than once";
    std::string_view value = option.value;
    if (!option.has_value) {
        if (i + 1 >= args.size())
            return "option --device needs a value";
        // Leaves `i` on the value itself, so the caller's own loop step goes on to the next
        // argument.
        value = args[++i];
    }
    if (value.empty())
        return "option --device needs a location";
    device = value;
    return {};
}

namespace {

bool Exists(const std::string& name) {
    try {
        std::error_code error;
        return std::filesystem::exists(PathFromUtf8(name), error) && !error;
    } catch (const std::exception&) {
        return false; // a name the system cannot take names nothing
    }
}

} // namespace

std::string NameAsFound(const std::string& given) {
    constexpr char kBlanks[] = " \t\r\n";
    const std::size_t first = given.find_first_not_of(kBlanks);
    // A name of nothing but blanks has no trimmed form and goes back as it came.
    if (first == std::string::npos)
        return given;
    // For " a.png\n" the first and last kept characters are at 1 and 5, so the length is 5 - 1 + 1
    // = 5.
    const std::string trimmed = given.substr(first, given.find_last_not_of(kBlanks) - first + 1);
    // The name as given is tried before the trimmed one, so a file whose real name ends in a blank
    // stays reachable.
    if (trimmed == given || Exists(given) || !Exists(trimmed))
        return given;
    return trimmed;
}

std::string OpenProblem(const std::string& name) {
    const std::unique_ptr<PictureFile> file = platform::NewPictureFile();
    // Opening is the test itself, so missing permission shows up as well as a missing file; the
    // file is closed again at once.
    if (file->Open(name)) {
        file->Close();
        return {};
    }
    const std::string why = file->OpenFailure();
    return why.empty() ? "it cannot be opened" : why;
}

int UsageError(const char* command, const std::string& problem) {
    std::fprintf(stderr,
                 "glintwell-cli %s: %s\n"
                 "Run 'glintwell-cli %s --help' for usage.\n",
                 command, problem.c_str(), command);
    return kExitUsage;
}

std::optional<int> RefuseArguments(const char* command, const char* usage, int argc, char** argv) {
    // Only the first argument is looked at: help followed by anything else still prints the usage.
    if (argc == 0)
        return std::nullopt;
    if (std::strcmp(argv[0], "--help") == 0 || std::strcmp(argv[0], "-h") == 0) {
        std::fputs(usage, stdout);
        return kExitOk;
    }
    return UsageError(command, "unexpected argument '" + std::string(argv[0]) + "'");
}

WriterConnection::WriterConnection(std::optional<std::uint32_t> simulateType, bool fresh) {
    // Exactly one of `simulated_` and `usb_` gets set here, and the other methods test them to
    // tell which kind of writer they have.
    UsbBackend* writer = nullptr;
    if (simulateType) {
        simulated_ = std::make_unique<SimulatedConnection>(*simulateType);
        writer = &simulated_->Writer();
        store_ = std::make_unique<SimulatedWriterStore>(SimulatedWriterStore::UserFolder(),
                                                        *simulateType);
        // What the last run left is attached before the recorder and transport exist, so it is in
        // place before a command can talk to the writer.
        if (const std::string note = store_->Attach(simulated_->Writer(), fresh); !note.empty())
            std::fprintf(stderr, "%s\n", note.c_str());
    } else {
        usb_ = std::make_unique<RealWriter>();
        writer = &usb_->Backend();
    }
    recorder_ = std::make_unique<RecordingBackend>(*writer, Clock::System(), &platform::Sha256Hex);
    transport_ = std::make_unique<UsbTransport>(*recorder_);
}

WriterConnection::~WriterConnection() {
    transport_.reset(); // closed first, so that the recording ends with the close
    if (store_) {
        if (const std::string problem = store_->KeepProblem(); !problem.empty())
            std::fprintf(stderr, "glintwell-cli: what the simulated writer shows was not kept: %s\n",
                         problem.c_str());
    }
    // A command that never called Record ends here and leaves no file.
    if (!recorder_->Recording())
        return;
    const std::string problem = KeepJobRecording(job_, recorder_->Finish(), simulated_ != nullptr);
    if (!problem.empty())
        std::fprintf(stderr, "glintwell-cli: the job's recording was not kept: %s\n",
                     problem.c_str());
}

void WriterConnection::Record(const std::string& job, bool verify, bool pictures) {
    RecordingHeader header = JobRecordingHeader(job);
    header.verify = verify;
    if (simulated_)
        header.simulated = simulated_->Type();
    header.pictures = pictures;
    // Kept for the destructor, which needs the job's name again when it saves the recording.
    job_ = job;
    // The header is moved away here, so later additions go through the recorder's Header() and
    // belong after this call.
    recorder_->Begin(std::move(header));
}

void WriterConnection::RecordPicture(std::span<const std::uint8_t> bytes) {
    recorder_->Header().pictureLength = bytes.size();
    recorder_->Header().pictureSha256 = platform::Sha256Hex(bytes);
}

void WriterConnection::RecordLayout(const FitChoice& choice) {
    // The namespace is spelled out because the plain name would find this one-argument member and
    // hide the free function.
    glintwell::RecordLayout(recorder_->Header(), choice);
}

Clock& WriterConnection::WaitClock() {
    return simulated_ ? simulated_->WaitClock() : Clock::System();
}

int WriterConnection::ReportOpenFailure(int status) const {
    // A simulated writer has no system reason to print, so its status passes through unchanged.
    if (!usb_)
        return status;
    const std::string why = usb_->OpenFailureText();
    if (why.empty())
        return status;
    std::fprintf(stderr, "%s\n", why.c_str());
    return usb_->NoPermission() ? kExitNoAccess : status;
}

void ReportNoWriterAt(const std::string& device) {
    if (device.empty())
        return;
    // Pushes out buffered normal output first, so that this message follows it when both streams
    // go to one terminal.
    std::fflush(stdout);
    std::fprintf(stderr,
                 "No writer answered at \"%s\", the place --device names ('glintwell-cli "
                 "devices' lists where each writer is connected).\n",
                 device.c_str());
}

std::string SaveRasterPng(const std::string& path, std::span<const std::uint8_t> raster) {
    std::vector<std::uint8_t> png;
    // Encoding finishes in memory before the file is touched, so a raster that cannot be encoded
    // leaves `path` as it was.
    if (std::string problem = platform::EncodeRasterPng(raster, png); !problem.empty())
        return problem;
    return platform::SaveFileWhole(path, png);
}

} // namespace glintwell::cli
