#pragma once

// What the sub-commands of glintwell-cli share: option splitting, usage errors, the
// writer connection (on the USB cable or simulated) and writing the screen raster as a
// PNG.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Clock.h"
#include "FitChoice.h"
#include "RealWriter.h"
#include "RecordingBackend.h"
#include "SimulatedConnection.h"
#include "UsbTransport.h"

namespace glintwell {
class SimulatedWriterStore;
}

namespace glintwell::cli {

// Room for the converter's own buffers when the heap is readied for a conversion
// (platform::WarmHeap): the two-thread ring and one MCU row of a wide photo.
inline constexpr std::size_t kConverterWorkingBytes = 2 * 1024 * 1024;

// "--name=value" split into its parts; any other argument is all name, without a value.
struct SplitOption {
    std::string_view name;
    std::string_view value;
    bool has_value = false;
};
SplitOption Split(std::string_view arg);

// --device LOCATION (or --device=LOCATION) at args[i], `i` moved past its value: "" with
// `device` set, or what is wrong with it.
std::string ReadDeviceOption(const SplitOption& option, const std::vector<std::string_view>& args,
                             std::size_t& i, std::string& device);

// The options that choose how the picture is laid on the screen, for the usage texts.
#define GLINTWELL_CLI_FIT_OPTIONS                                                             \
    "  --fit fit|fill           fit: the whole picture, centred, margins around it\n"       \
    "                           (default); fill: the picture's centre cropped to the\n"      \
    "                           screen's shape (5:3), filling the screen\n"                  \
    "  --background black|white|edge|#RRGGBB\n"                                              \
    "                           the colour of the margins and of what is transparent\n"      \
    "                           in the picture: black (default), white, edge (the mean\n"    \
    "                           colour of the picture's outermost pixels) or any colour\n"   \
    "                           as #RRGGBB\n"                                               \
    "  --dither none|ordered|diffuse\n"                                                      \
    "                           smooth gradients on the writer's 16-bit or 18-bit\n"         \
    "                           screen: none (default) cuts each colour to the writer's\n"    \
    "                           bits; ordered adds a fixed 8 x 8 pattern; diffuse\n"          \
    "                           spreads each pixel's rounding error to its neighbours\n"

// --fit, --background and --dither, each at most once.
struct FitOptions {
    FitChoice choice;
    bool have_fit = false;
    bool have_background = false;
    bool have_dither = false;
};
bool IsFitOption(std::string_view name);
// Takes option `name` (one IsFitOption accepts) with `value`; returns "" or what is wrong.
std::string ReadFitOption(std::string_view name, std::string_view value, FitOptions& options);

// The file the user named with `given`: `given` itself when something of that name exists
// or when it has no blanks at its ends; otherwise, when a file of the name without those
// blanks exists (a pasted name), that name. A name nothing answers to stays as given, for
// the message that says so.
std::string NameAsFound(const std::string& given);

// Why the file `name` cannot be opened for reading, in the words the windows use ("there
// is no file of that name", "it is a folder, not a file"); "" when it opens.
std::string OpenProblem(const std::string& name);

// Prints "glintwell-cli COMMAND: PROBLEM" and where to find the usage; returns kExitUsage.
int UsageError(const char* command, const std::string& problem);

// For a command that takes no arguments: prints `usage` and gives kExitOk for -h or
// --help, gives UsageError for anything else, and nothing when there are no arguments.
std::optional<int> RefuseArguments(const char* command, const char* usage, int argc, char** argv);

// The writer a command talks to and the command's one transport to it: a simulated writer
// of the given type, or the one on the USB cable. Once Record is called, the exchange is
// recorded and saved in the user's recordings folder when this object goes.
class WriterConnection {
public:
    // A simulated writer of `simulateType` shows what the last run left on it (or, with
    // `fresh`, nothing) and keeps what it shows for the next run (SimulatedWriterStore);
    // why what was kept could not be used is said on stderr.
    explicit WriterConnection(std::optional<std::uint32_t> simulateType, bool fresh = false);
    // Saves the recording, if one was begun (a failure to save is said on stderr).
    ~WriterConnection();
    WriterConnection(const WriterConnection&) = delete;
    WriterConnection& operator=(const WriterConnection&) = delete;

    // The simulated writer, or null for the real one.
    SimulatedWriter* Simulated() const { return simulated_ ? &simulated_->Writer() : nullptr; }
    // The transport the command's link and jobs talk through.
    UsbTransport& Transport() { return *transport_; }
    // Records the job `job` from here on ("identify", "load" or "restore", `verify` when
    // the written picture is read back); with `pictures`, picture data is kept whole
    // instead of as its length and SHA-256.
    void Record(const std::string& job, bool verify, bool pictures);
    // The picture (or backup) the job sent, by its length and SHA-256 only.
    void RecordPicture(std::span<const std::uint8_t> bytes);
    // How a Load lays the picture on the screen.
    void RecordLayout(const FitChoice& choice);
    // The real clock; for a simulated writer without its waits, since it needs no pause
    // before it is let go.
    Clock& WaitClock();
    // After a failed open of the real writer: prints why on stderr and returns
    // kExitNoAccess when the user lacks permission, else `status`.
    int ReportOpenFailure(int status) const;

private:
    std::unique_ptr<SimulatedWriterStore> store_; // outlives the simulated writer's use
    std::unique_ptr<SimulatedConnection> simulated_;
    std::unique_ptr<RealWriter> usb_;
    std::unique_ptr<RecordingBackend> recorder_; // in front of either
    std::unique_ptr<UsbTransport> transport_;
    std::string job_;
};

// After a job that found no writer at the place --device named (`device`, "" when none was
// named): says so on stderr.
void ReportNoWriterAt(const std::string& device);

// Writes an 800 x 480 screen raster (blue, green, red bytes) to `path` as a PNG holding
// the same 8-bit values, through a temporary file that replaces the target only when
// complete. Returns an empty string or the reason for failing.
std::string SaveRasterPng(const std::string& path, std::span<const std::uint8_t> raster);

} // namespace glintwell::cli
