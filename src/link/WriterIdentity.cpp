/*
 * Runs one identify job over a short-lived link: open, identify, decide the splash target, close.
 * Each stage fills its part of the result, so a failure leaves the later fields at their defaults.
 */
#include "WriterIdentity.h"

#include "CCorvaUsb.h"

namespace glintwell {

WriterIdentity IdentifyWriter(UsbTransport& transport, Clock& clock, const std::string& location) {
    WriterIdentity id;
    CCorvaUsb link(transport, clock);
    transport.Backend().ChooseLocation(location);
    link.Open();
    // The chosen location stays set in the backend, so it is cleared whether or not the open
    // succeeded; otherwise later opens would be limited to it.
    transport.Backend().ChooseLocation({});
    id.opened = link.IsOpen();
    if (!id.opened)
        return id;
    id.identifyResult = link.Identify(&id.type, &id.variant, &id.flag, &id.extra);
    id.identified = id.identifyResult == 0 && link.Identified();
    if (id.identified) {
        id.writerType = link.WriterType();
        id.maxBlockSize = link.MaxBlockSize();
        id.asksRegion = SplashCapabilityOf(id.writerType) == SplashCapability::AskWriter;
        // Runs only for types that ask the writer; for others the region fields stay 0. A zero
        // flag counts as refusal.
        id.target = DecideSplashTarget(id.writerType, [&](std::uint32_t region, bool& success) {
            id.regionAddress = link.QueryAddress(region, &id.regionFlag);
            success = id.regionFlag != 0;
            return id.regionAddress;
        });
    }
    link.Close();
    return id;
}

} // namespace glintwell
