/*
 * Picks a command by the first argument and hands the rest of the command line to that command's
 * function, whose return value becomes the exit status. The library search and the console text
 * are set up first, so that they are in place for whichever command runs. The version, the help
 * and a missing command are dealt with before the command table is searched.
 */
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Commands.h"
#include "LibrarySearch.h"
#include "ProgramVersion.h"
#include "Terminal.h"

namespace {

void PrintUsage(std::FILE* to) {
    std::fputs("Usage: glintwell-cli COMMAND [ARGS]\n"
               "\n"
               "Commands:\n"
               "  convert PICTURE -o SPLASH.bin [--format 3|5] [--png PICTURE.png]\n"
               "      Convert a JPEG or PNG picture into the writer's splash image.\n"
               "  load PICTURE [--verify] [--no-backup] [--simulate TYPE] [--show-written PNG]\n"
               "      Put a picture on the connected writer as its power-on screen, keeping\n"
               "      a backup of the picture it replaces; --verify reads it back afterwards.\n"
               "  restore [BACKUP] [--verify] [--no-backup] [--simulate TYPE]\n"
               "      Put a backup back on the writer (the newest for its type by default).\n"
               "  backups [--simulated] [--png FOLDER]\n"
               "      List the backups kept of the writers' pictures (--png: their thumbnails).\n"
               "  identify [--simulate TYPE]\n"
               "      Connect to the writer and tell what it is.\n"
               "  devices\n"
#if defined(_WIN32)
               "      List the writers connected to this computer.\n"
#else
               "      List the USB devices that look like a writer, with a udev rule for each.\n"
#endif
               "  report [-o FILE]\n"
               "      Write a problem report to send when something went wrong.\n"
               "  replay RECORDING [--file FILE]\n"
               "      Run a recorded job against its recording instead of a writer.\n"
               "\n"
               "Run 'glintwell-cli COMMAND --help' for the options of one command,\n"
               "'glintwell-cli --version' for the version.\n",
               to);
}

} // namespace

int main(int argc, char** argv) {
    using namespace glintwell::cli;
    glintwell::platform::RestrictLibrarySearch();
    // A named local, so that it lasts until main returns; an unnamed temporary would be gone at
    // the end of this statement.
    const glintwell::platform::ConsoleTextScope consoleText;
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        std::uint32_t most = 0;
        std::uint32_t least = 0;
        glintwell::platform::GetProductVersion(&most, &least);
        // Each 32-bit value holds two 16-bit numbers, the high one first: most = 0x00010002 with
        // least = 0x00030004 prints 1.2.3.4.
        std::printf("glintwell-cli %u.%u.%u.%u\n", unsigned{most >> 16}, unsigned{most & 0xFFFFu},
                    unsigned{least >> 16}, unsigned{least & 0xFFFFu});
        return kExitOk;
    }
    // A missing command is a usage error, so the help goes to stderr with a failing status; help
    // that was asked for goes to stdout and succeeds.
    if (argc < 2) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    const char* command = argv[1];
    if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0) {
        PrintUsage(stdout);
        return kExitOk;
    }
    struct Entry {
        const char* name;
        int (*run)(int, char**);
    };
    static const Entry kCommands[] = {
        {"convert", RunConvert},   {"load", RunLoad},         {"restore", RunRestore},
        {"backups", RunBackups},   {"identify", RunIdentify}, {"devices", RunDevices},
        {"report", RunReport},     {"replay", RunReplay},
    };
    // Names must match exactly, case included. A command sees neither the program's name nor its
    // own: for "glintwell-cli load a.png --verify" argc goes from 4 to 2, and the command's
    // argv[0] is "a.png", its first real argument.
    for (const Entry& e : kCommands) {
        if (std::strcmp(command, e.name) == 0)
            return e.run(argc - 2, argv + 2);
    }
    std::fprintf(stderr, "glintwell-cli: unknown command '%s'\n\n", command);
    PrintUsage(stderr);
    return kExitUsage;
}
