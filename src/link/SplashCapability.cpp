/*
 * Decides from the writer type where a splash picture goes and in which pixel format: some types
 * have a fixed address, some must be asked for their region, and the rest are refused.
 */
#include "SplashCapability.h"

#include "WriterModels.h"

namespace glintwell {

SplashCapability SplashCapabilityOf(std::uint32_t type) {
    switch (type) {
    case 16:
    case 17:
        return SplashCapability::Fixed;
    case 0:
    case 18:
    case 19:
    case 20:
    case 22:
        return SplashCapability::AskWriter;
    default:
        return SplashCapability::Refused;
    }
}

SplashTarget DecideSplashTarget(std::uint32_t type, const RegionQuery& askRegion) {
    SplashTarget target;
    // Types above the maximum are judged as the maximum, and that clamped value is what the caller
    // sees.
    target.judgedType = type > kMaxWriterType ? kMaxWriterType : type;
    switch (SplashCapabilityOf(target.judgedType)) {
    case SplashCapability::Fixed:
        target.accepted = true;
        target.address = kFixedSplashAddress;
        target.pixelFormat = 3;
        break;
    case SplashCapability::AskWriter: {
        bool success = false;
        // An empty query leaves `success` false, so the target keeps its defaults, just as after a
        // failed query.
        const std::uint32_t address = askRegion ? askRegion(kSplashRegion, success) : 0;
        if (success && address != kNoRegionAddress) {
            target.accepted = true;
            target.address = address;
            target.pixelFormat = 5;
        }
        break;
    }
    case SplashCapability::Refused:
        break;
    }
    return target;
}

} // namespace glintwell
