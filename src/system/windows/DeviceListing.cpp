// The writers present on Windows: the device interface path of each device of the writer's
// interface class; with more than one, the jobs ask which.

#include "DeviceListing.h"

#include "SystemErrorText.h"
#include "WinUsbBackend.h"

namespace glintwell {

DeviceListing ListWriterDevices() {
    DeviceListing listing;
    const WriterInterfaceList list = ListWriterInterfaces();
    if (!list.listed) {
        listing.problem = "Windows could not list the connected writers: " +
                          platform::SystemErrorText(list.error) + " (error " +
                          std::to_string(list.error) + ")";
        return listing;
    }
    listing.ok = true;
    if (list.paths.empty()) {
        listing.text = "No writer is connected.\n";
        return listing;
    }
    for (const std::string& path : list.paths)
        listing.text += path + "\n";
    if (list.paths.size() > 1)
        listing.text += "More than one writer is connected: load and restore take the one "
                        "named with --device and its path.\n";
    return listing;
}

} // namespace glintwell
