#pragma once

// The identify job: connects to the writer, asks what it is and where it takes a splash
// picture (asking the writer for its memory region's address when its type says to), and
// lets it go. Nothing is written to the writer.

#include <cstdint>
#include <string>

#include "Clock.h"
#include "SplashCapability.h"
#include "UsbTransport.h"

namespace glintwell {

struct WriterIdentity {
    bool opened = false;     // the writer could be opened
    int identifyResult = 0;  // Identify's result: 0, or 111 when the exchange failed
    bool identified = false; // the writer answered with its identify reply
    std::uint32_t type = 0, variant = 0, flag = 0, extra = 0; // as the reply gave them
    std::uint32_t writerType = 0; // the type the link judged from the reply
    std::uint32_t maxBlockSize = 0;
    bool asksRegion = false; // the type keeps the picture where the writer says
    std::uint32_t regionAddress = 0, regionFlag = 0;
    SplashTarget target;
};

// Identifies the writer at `location` (as UsbBackend::WriterLocations names it), or the
// first one when it is "".
WriterIdentity IdentifyWriter(UsbTransport& transport, Clock& clock,
                              const std::string& location = {});

} // namespace glintwell
