// The writers present on Windows: the device interface path of each device of the writer's
// interface class; a Load opens the first.

#include "DeviceListing.h"

#include "WinUsbBackend.h"

namespace glintwell {

DeviceListing ListWriterDevices() {
    DeviceListing listing;
    const WriterInterfaceList list = ListWriterInterfaces();
    if (!list.listed) {
        listing.problem = "the writer interfaces could not be listed (Windows error " +
                          std::to_string(list.error) + ")";
        return listing;
    }
    listing.ok = true;
    if (list.paths.empty()) {
        listing.text = "No writer is connected.\n";
        return listing;
    }
    for (std::size_t i = 0; i < list.paths.size(); ++i)
        listing.text += list.paths[i] + (i == 0 ? "  (used by Load)" : "") + "\n";
    return listing;
}

} // namespace glintwell
