#pragma once

// What the system sees of writers: the USB devices that look like one, which of them the
// program takes for a writer and why it leaves the others alone (each platform lists them
// in its own terms). The command-line tool's `devices` prints it; problem reports hold it.

#include <string>

namespace glintwell {

struct DeviceListing {
    std::string text;    // the listing, lines ending in '\n' ("" when there is none)
    std::string problem; // why no writer was found or none could be listed; "" if one was
    bool ok = false;     // a writer was found (Linux) or the list could be had (Windows)
};

DeviceListing ListWriterDevices();

} // namespace glintwell
