// glintwell-cli backups: lists the backups that Loads and restores kept of the pictures
// they replaced, for each writer type newest first, with the first one marked.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "BackupFolder.h"
#include "CliSupport.h"
#include "Commands.h"
#include "UserBackupFolder.h"

namespace glintwell::cli {
namespace {

const char kUsage[] =
    "Usage: glintwell-cli backups [--simulated]\n"
    "\n"
    "Lists the backups kept of the pictures that Loads and restores replaced, one a line:\n"
    "the writer's type, when the backup was made (local time), its file, and \"first\"\n"
    "for the first one kept for that type (most likely the writer's own picture, never\n"
    "removed). Each type's backups come newest first, in the order 'glintwell-cli restore'\n"
    "and the window's Put Back offer them. Any of the files can be given to\n"
    "'glintwell-cli restore'.\n"
    "\n"
    "Options:\n"
    "  --simulated           list the backups made with simulated writers (--simulate)\n"
    "  -h, --help            show this help\n";

} // namespace

int RunBackups(int argc, char** argv) {
    bool simulated = false;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return kExitOk;
        }
        if (arg != "--simulated")
            return UsageError("backups", "unexpected argument '" + std::string(arg) + "'");
        simulated = true;
    }
    const std::unique_ptr<BackupFolder> folder =
        NewUserBackupFolder(Clock::System(), simulated);
    std::vector<BackupEntry> entries = folder->List(std::nullopt);
    std::erase_if(entries, [](const BackupEntry& e) { return e.erased; });
    if (entries.empty()) {
        std::printf("No backups in %s\n", folder->Folder().c_str());
        return kExitOk;
    }
    // By type, each newest first.
    for (std::size_t begin = 0; begin < entries.size();) {
        std::size_t end = begin;
        while (end < entries.size() &&
               entries[end].name.writerType == entries[begin].name.writerType)
            ++end;
        for (std::size_t i = end; i > begin; --i) {
            const BackupEntry& e = entries[i - 1];
            std::printf("type %u  %s  %s%s\n", static_cast<unsigned>(e.name.writerType),
                        BackupDateText(e.name).c_str(), e.path.c_str(), e.first ? "  first" : "");
        }
        begin = end;
    }
    return kExitOk;
}

} // namespace glintwell::cli
