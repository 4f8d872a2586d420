// glintwell-cli devices on Windows: lists the device interfaces of the writer's interface
// class that are present; Load opens the first.

#include <cstdio>
#include <optional>

#include "CliSupport.h"
#include "Commands.h"
#include "WinUsbBackend.h"

namespace glintwell::cli {
namespace {

const char kUsage[] =
    "Usage: glintwell-cli devices\n"
    "\n"
    "Lists the writers connected to this computer: the device interface path of each\n"
    "device of the writer's interface class {A16FB5B8-E015-4FB6-BB7A-9CC12E6896AD}. A Load\n"
    "takes the first one listed.\n"
    "\n"
    "Exit status:\n"
    "  0  the list was made (it may be empty)\n"
    "  1  the list could not be had\n"
    "  2  bad option or argument\n";

} // namespace

int RunDevices(int argc, char** argv) {
    if (const std::optional<int> status = RefuseArguments("devices", kUsage, argc, argv))
        return *status;
    const WriterInterfaceList list = ListWriterInterfaces();
    if (!list.listed) {
        std::fprintf(stderr,
                     "glintwell-cli devices: the writer interfaces could not be listed "
                     "(Windows error %lu)\n",
                     list.error);
        return kExitFailed;
    }
    if (list.paths.empty()) {
        std::printf("No writer is connected.\n");
        return kExitOk;
    }
    for (std::size_t i = 0; i < list.paths.size(); ++i)
        std::printf("%s%s\n", list.paths[i].c_str(), i == 0 ? "  (used by Load)" : "");
    return kExitOk;
}

} // namespace glintwell::cli
