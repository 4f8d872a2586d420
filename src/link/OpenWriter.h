#pragma once

// The one way a job's link gets to a writer: opened, then proven by its identify reply. The
// first connect and every reconnect go through here, so that no path writes to a device
// that has not answered as a writer, and no reconnect goes on with a device other than the
// one the job began with.

#include <string>
#include <vector>

#include "CCorvaUsb.h"
#include "WriterModels.h"

namespace glintwell {

enum class WriterOpening {
    Writer,      // open, and the device answered the identify as a writer
    NotOpened,   // no device could be opened
    NotAWriter,  // a device opened but gave no identify reply; it was closed, nothing more sent
    OtherWriter, // reopening: a writer answered, but not as the one the job began with; it
                 // was closed, nothing more sent
};

// Opens `link` (forgetting whatever an earlier connection said) and sends the identify
// request. Only an identify reply makes the device a writer: without one the link is closed
// again at once.
WriterOpening OpenWriter(CCorvaUsb& link);

// Closes `link` if it is open, opens it again and proves the device that answers: Writer
// only when its identify reply says, value for value, what `first` said (type, variant
// number and flag, extra value, block size). Any other device is closed again at once.
WriterOpening ReopenWriter(CCorvaUsb& link, const IdentifiedWriter& first);

// A device that answered the identify as a writer, and where it is connected.
struct WriterFound {
    std::string location;
    IdentifiedWriter writer;
};

// Opens the device at each of `locations` in turn (through the link's backend) and proves
// it with OpenWriter; each is closed again at once (a writer without the wait of Close: it
// was only asked to identify itself). Devices that do not answer as writers
// get the identify request and nothing more. The backend's choice of location is cleared
// afterwards. The writers found, in the order of `locations`.
std::vector<WriterFound> FindWriters(CCorvaUsb& link, const std::vector<std::string>& locations);

} // namespace glintwell
