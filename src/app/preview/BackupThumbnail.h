#pragma once

// A kept splash image made small, as the writer would show it: the picture by which a
// backup is told apart from the others when one is chosen to be put back.

#include <cstdint>
#include <span>

#include "PreviewPicture.h"

namespace glintwell {

// The size a thumbnail fits in: a fifth of the writer's 800 x 480 screen.
inline constexpr std::uint32_t kThumbnailWidth = 160;
inline constexpr std::uint32_t kThumbnailHeight = 96;

// What the writer shows from `image` (a splash image, perhaps followed by the rest of its
// erase span), unpacked in the image's own pixel format and scaled to fit in `maxWidth` by
// `maxHeight` (ScaleForPane). An image that is no splash image gives a thumbnail that is
// not usable, with kPreviewNotAPicture as its reason.
PreviewPicture SplashThumbnail(std::span<const std::uint8_t> image,
                               std::uint32_t maxWidth = kThumbnailWidth,
                               std::uint32_t maxHeight = kThumbnailHeight);

} // namespace glintwell
