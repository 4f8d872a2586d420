#pragma once

#include <cstdint>
#include <functional>

namespace glintwell {

inline constexpr std::uint32_t kFixedSplashAddress = 0x00E80000;
inline constexpr std::uint32_t kSplashRegion = 3;
inline constexpr std::uint32_t kNoRegionAddress = 0xFFFFFFFF;

enum class SplashCapability { Fixed, AskWriter, Refused };

// Whether a writer type takes a splash picture, and how its address is found.
SplashCapability SplashCapabilityOf(std::uint32_t type);

// Where the splash image goes, or that the writer takes none.
struct SplashTarget {
    bool accepted = false;
    std::uint32_t address = 0;
    std::uint32_t pixelFormat = 0;
    std::uint32_t judgedType = 0; // the type the decision judged (at most 23), for the refusal text
};

// Asks the writer for the address of a memory region; sets `success` to false when the
// writer refused or did not answer.
using RegionQuery = std::function<std::uint32_t(std::uint32_t region, bool& success)>;

// Decides where the splash image goes for a stored writer type. Types that ask the
// writer call `askRegion` once with region 3; no other type calls it.
SplashTarget DecideSplashTarget(std::uint32_t type, const RegionQuery& askRegion);

} // namespace glintwell
