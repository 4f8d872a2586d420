// glintwell-cli backups: lists the backups that Loads and restores kept of the pictures
// they replaced, for each writer type newest first, in the words the windows' Put Back
// uses, and with --png writes each one's thumbnail (the picture as the writer shows it,
// small) into a folder.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "BackupFolder.h"
#include "CliSupport.h"
#include "Commands.h"
#include "PngEncoder.h"
#include "PutBackChoices.h"
#include "SimulatedWriterStore.h"
#include "SystemFiles.h"
#include "UserBackupFolder.h"
#include "Utf8Path.h"
#include "WholeFile.h"

namespace glintwell::cli {
namespace {

const char kUsage[] =
    "Usage: glintwell-cli backups [--simulated] [--png FOLDER]\n"
    "\n"
    "Lists the backups kept of the pictures that Loads and restores replaced, one a line:\n"
    "the writer's type, when the backup was made (local time), its file, and \"(first kept,\n"
    "most likely the maker's)\" for the first one kept for that type (most likely the\n"
    "writer's own picture, never removed). Each type's backups come newest first, in the\n"
    "order 'glintwell-cli restore' and the windows' Put Back offer them. Any of the files\n"
    "can be given to 'glintwell-cli restore'. With --simulated, the backup holding what a\n"
    "simulated writer shows now is marked \"(now on the writer)\".\n"
    "\n"
    "Options:\n"
    "  --simulated           list the backups made with simulated writers (--simulate)\n"
    "  --png FOLDER          also write each backup's thumbnail, the picture as the writer\n"
    "                        shows it, as FOLDER/<backup's name>.png (FOLDER is made)\n"
    "  -h, --help            show this help\n";

// The largest backup: an 18-bit image and the rest of its erase span.
constexpr std::size_t kLargestBackup = 2 * 1024 * 1024;

// The reader that ListPutBackChoices is given for the files' contents. A file over 2 MiB
// (2,097,152 bytes) counts as unreadable, and `bytes` is left alone whenever this returns false.
bool ReadBackup(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::string text;
    if (!ReadRegularFile(path, text, kLargestBackup).empty())
        return false;
    bytes.assign(text.begin(), text.end());
    return true;
}

// Writes the thumbnail of `choice` into `folder`; "" or why not.
std::string WriteThumbnail(const std::string& folder, const BackupChoice& choice) {
    if (!choice.thumbnail.usable)
        return choice.thumbnail.reason;
    std::vector<std::uint8_t> png;
    if (std::string problem = platform::EncodeRgbPng(choice.thumbnail.rgb, choice.thumbnail.width,
                                                     choice.thumbnail.height, png);
        !problem.empty())
        return problem;
    // Only the last part of the backup's path is used, so thumbnails land directly in `folder`: a
    // backup "x/a.bin" becomes "a.png" there.
    const std::filesystem::path name =
        PathFromUtf8(choice.path).filename().replace_extension(".png");
    return platform::SaveFileWhole(Utf8FromPath(PathFromUtf8(folder) / name), png);
}

} // namespace

// Reads the arguments, makes the PNG folder if one is asked for, then lists the backups type by
// type. Arguments are taken in order, so --help wins over a mistake after it but not over one
// before it. A failed thumbnail changes the exit status but does not end the listing.
int RunBackups(int argc, char** argv) {
    bool simulated = false;
    std::optional<std::string> pngFolder;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return kExitOk;
        }
        if (arg == "--simulated") {
            simulated = true;
        } else if (arg == "--png" || arg.starts_with("--png=")) {
            // The optional itself records that the option was seen, so a second --png is refused
            // in either spelling.
            if (pngFolder)
                return UsageError("backups", "option --png given more than once");
            if (arg == "--png") {
                if (i + 1 >= argc)
                    return UsageError("backups", "option --png needs a folder");
                // The next argument is the folder whatever it looks like: "--png --simulated"
                // names a folder "--simulated" and does not switch to simulated backups.
                pngFolder = argv[++i];
            } else {
                // "--png=" is six characters long, so "--png=out" leaves "out" and a bare "--png="
                // leaves the empty name refused below.
                pngFolder = std::string(arg.substr(6));
            }
            if (pngFolder->empty())
                return UsageError("backups", "option --png needs a folder");
        } else {
            return UsageError("backups", "unexpected argument '" + std::string(arg) + "'");
        }
    }
    if (pngFolder) {
        std::error_code error;
        std::filesystem::create_directories(PathFromUtf8(*pngFolder), error);
        // A folder that already exists is no error. Failing here, before anything is listed,
        // spares the user one message per thumbnail.
        if (error) {
            std::fprintf(stderr, "Cannot make the folder %s: %s\n", pngFolder->c_str(),
                         error.message().c_str());
            return kExitWriteFailed;
        }
    }
    const std::unique_ptr<BackupFolder> folder = NewUserBackupFolder(Clock::System(), simulated);
    // No type is asked for, so one list may hold several; the loop below relies on the entries of
    // a type standing next to each other.
    const std::vector<BackupEntry> entries = folder->List(std::nullopt);
    int status = kExitOk;
    bool any = false;
    // By type, each newest first.
    for (std::size_t begin = 0; begin < entries.size();) {
        // Finds the end of the run that starts at `begin`. Types 3, 3, 5 give the runs 0 to 2 and
        // 2 to 3. The first entry matches itself, so each run holds at least one entry and the
        // outer loop moves on.
        std::size_t end = begin;
        while (end < entries.size() &&
               entries[end].name.writerType == entries[begin].name.writerType)
            ++end;
        const std::vector<BackupEntry> ofType(entries.begin() + static_cast<std::ptrdiff_t>(begin),
                                              entries.begin() + static_cast<std::ptrdiff_t>(end));
        // A simulated writer's picture is known without it: the one it shows is marked.
        std::optional<std::vector<std::uint8_t>> shown;
        // The kept picture is looked up per type, since each simulated type has its own store.
        // When none is read, `shown` stays empty and the choices are made without it; the reason
        // is not printed.
        if (simulated) {
            std::string problem;
            shown = SimulatedWriterStore(SimulatedWriterStore::UserFolder(),
                                         entries[begin].name.writerType)
                        .ReadKept(problem);
        }
        // The span only views `shown`, which is declared outside this loop and so lives until the
        // type is done.
        for (const BackupChoice& choice : ListPutBackChoices(
                 ofType, ReadBackup, 0,
                 shown ? std::optional<std::span<const std::uint8_t>>(*shown) : std::nullopt)) {
            // Set per choice rather than per entry: when the entries yield no choice to print, the
            // line saying there are no backups still appears.
            any = true;
            const std::vector<std::string> notes = PutBackNotes(choice);
            // The first note opens the bracket and later ones follow a comma: two notes a and b
            // give "  (a, b)", and no notes leave the text empty, without brackets.
            std::string noted;
            for (const std::string& note : notes)
                noted += (noted.empty() ? "  (" : ", ") + note;
            if (!noted.empty())
                noted += ")";
            std::printf("type %u  %s  %s%s\n",
                        static_cast<unsigned>(entries[begin].name.writerType),
                        choice.dateText.c_str(), choice.path.c_str(), noted.c_str());
            if (pngFolder) {
                if (const std::string problem = WriteThumbnail(*pngFolder, choice);
                    !problem.empty()) {
                    // The backup's own line is still in the output buffer; flushing it puts the
                    // complaint after the line it concerns.
                    std::fflush(stdout);
                    std::fprintf(stderr, "Cannot write the thumbnail of %s: %s\n",
                                 choice.path.c_str(), problem.c_str());
                    // Remembered for the end, so the remaining backups are still listed and their
                    // thumbnails tried.
                    status = kExitWriteFailed;
                }
            }
        }
        begin = end;
    }
    if (!any)
        std::printf("No backups in %s\n", folder->Folder().c_str());
    if (!simulated) {
        // Trying the program keeps its backups apart: say that there are some.
        std::vector<BackupEntry> tried =
            NewUserBackupFolder(Clock::System(), true)->List(std::nullopt);
        // Entries marked erased are dropped before counting, so the number covers only the rest,
        // and nothing is said when none remain.
        std::erase_if(tried, [](const BackupEntry& e) { return e.erased; });
        if (!tried.empty())
            std::printf("%zu backup%s made with simulated writers %s kept apart: "
                        "'glintwell-cli backups --simulated' lists %s.\n",
                        tried.size(), tried.size() == 1 ? "" : "s",
                        tried.size() == 1 ? "is" : "are", tried.size() == 1 ? "it" : "them");
    }
    return status;
}

} // namespace glintwell::cli
