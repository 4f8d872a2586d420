#pragma once

#include <cstdint>
#include <optional>

#include "SimulatedWriter.h"
#include "SplashImageReader.h"

namespace glintwell {

// What the simulated writer would show at power-on from the splash image stored at
// `address`: the image read back out of its memory and unpacked. Nothing when no splash
// image of either pixel format is stored there.
std::optional<SplashPicture> ReadBackSplash(const SimulatedWriter& writer, std::uint32_t address);

} // namespace glintwell
