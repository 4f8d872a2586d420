#pragma once

// The sub-commands of glintwell-cli. Each takes the arguments after its own name and
// returns the process exit status.
namespace glintwell {
struct WriterIdentity;
}

namespace glintwell::cli {

int RunBackups(int argc, char** argv);
int RunConvert(int argc, char** argv);
int RunDevices(int argc, char** argv);
int RunIdentify(int argc, char** argv);
int RunLoad(int argc, char** argv);
int RunRestore(int argc, char** argv);
int RunReplay(int argc, char** argv);
int RunReport(int argc, char** argv);

// What identify prints of the writer (`simulated`: that it is a simulated one); the exit
// status, or kIdentifyNotOpened when no writer could be opened (said on stderr).
int PrintIdentity(const WriterIdentity& identity, bool simulated);
inline constexpr int kIdentifyNotOpened = -1;

// The pictures convert and load take, for their --help (the same on every platform).
#define GLINTWELL_CLI_PICTURES                                                                 \
    "Pictures: JPEG files (baseline, progressive, extended or arithmetic-coded; 8-bit\n"      \
    "greyscale or colour, not CMYK) and PNG files (greyscale, palette or colour, 8 or 16\n" \
    "bits, interlaced or not; transparent parts show black), at most 65,535 pixels wide\n"  \
    "or high and 134,217,728 pixels in all. A file that is cut short is refused.\n"

// Exit statuses shared by the sub-commands.
enum ExitStatus : int {
    kExitOk = 0,
    kExitFailed = 1,      // the job itself failed (picture not converted, writer refused ...)
    kExitUsage = 2,       // bad option or missing argument
    kExitUnreadable = 3,  // an input file could not be read
    kExitWriteFailed = 4, // an output file could not be written
    kExitNoAccess = 5,    // the writer is there but the user may not open it
    kExitStopped = 6,     // the job was stopped on request (Ctrl+C) before it was done
    kExitNoBackup = 7,    // no backup could be made of the writer's picture: nothing erased
    kExitChooseWriter = 8, // more than one writer is connected: choose one with --device
    kExitFileNeeded = 9,   // replay: the recorded job's picture or backup was not given
};

} // namespace glintwell::cli
