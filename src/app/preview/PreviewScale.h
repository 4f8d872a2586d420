#pragma once

#include <cstdint>

#include "PreviewPicture.h"

namespace glintwell {

// The preview made small enough for a window's pane: as large as fits in `maxWidth` by
// `maxHeight` while keeping the screen's proportions (never larger than the preview
// itself), each pixel the rounded average of the box of preview pixels it covers. A
// preview that is not usable keeps its reason and has no pixels, as does one that does
// not hold width * height pixels or a pane with no room; their width and height are 0.
PreviewPicture ScaleForPane(const PreviewPicture& preview, std::uint32_t maxWidth,
                            std::uint32_t maxHeight);

} // namespace glintwell
