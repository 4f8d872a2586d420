#pragma once

// The orientation a camera or phone records in a JPEG's Exif data: how the stored
// picture is to be turned or mirrored to be seen upright.

#include <cstdint>
#include <span>

namespace glintwell {

// The stored picture's 0th row and 0th column, as the Exif orientation tag numbers them:
// kNormal is shown as stored; kMirrored is mirrored left to right; kTurned180 is upside
// down; kFlipped is mirrored top to bottom; kTransposed has rows and columns exchanged;
// kTurned90Clockwise is turned 90 degrees clockwise to be upright; kTransverse is
// transposed and turned 180 degrees; kTurned90Anticlockwise is turned 90 degrees
// anticlockwise to be upright.
enum class Orientation : std::uint8_t {
    kNormal = 1,
    kMirrored,
    kTurned180,
    kFlipped,
    kTransposed,
    kTurned90Clockwise,
    kTransverse,
    kTurned90Anticlockwise
};

// True for the orientations whose upright picture has the stored height as its width.
constexpr bool SwapsAxes(Orientation o) {
    return o >= Orientation::kTransposed;
}

// The orientation tag (274) of the first directory of the first Exif application segment
// that stands before the scan, in either byte order. kNormal when there is none, when its
// value is not 1 to 8, or when the segment or its directory is damaged, cut short or
// points outside itself: such a picture is shown as stored. Nothing outside `jpeg` is
// ever read.
Orientation ReadExifOrientation(std::span<const std::uint8_t> jpeg);

} // namespace glintwell
