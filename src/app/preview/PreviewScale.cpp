// Box-filtered reduction of the preview to a pane's size.

#include "PreviewScale.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace glintwell {
namespace {

// Where each of `out` boxes begins along a side of `in` pixels (out <= in), and one more
// entry for the end: box i covers [starts[i], starts[i + 1]), never empty.
std::vector<std::uint32_t> BoxStarts(std::uint32_t in, std::uint32_t out) {
    std::vector<std::uint32_t> starts(std::size_t{out} + 1);
    // For in 5 and out 2 the starts are 0, 2 and 5: boxes of 2 and 3 pixels, without gap or
    // overlap. The product is widened to 64 bits so that it cannot wrap before the division.
    for (std::uint32_t i = 0; i <= out; ++i)
        starts[i] = static_cast<std::uint32_t>(std::uint64_t{i} * in / out);
    return starts;
}

} // namespace

PreviewPicture ScaleForPane(const PreviewPicture& preview, std::uint32_t maxWidth,
                            std::uint32_t maxHeight) {
    PreviewPicture scaled;
    scaled.usable = false;
    scaled.reason = preview.reason;
    scaled.width = 0;
    scaled.height = 0;
    const std::uint32_t w = preview.width;
    const std::uint32_t h = preview.height;
    // The loops below index rgb by w and h alone, so its size must match them exactly; the zero
    // tests protect the divisions.
    if (!preview.usable || w == 0 || h == 0 || maxWidth == 0 || maxHeight == 0 ||
        preview.rgb.size() != std::size_t{w} * h * 3)
        return scaled;

    // The side that runs out of room first decides; the other keeps the proportions.
    std::uint32_t outW = std::min(w, maxWidth);
    std::uint32_t outH = std::min(h, maxHeight);
    // Compares outW / w with outH / h by cross-multiplying, which avoids rounding. For 800 x 480
    // into 160 x 120, 76800 <= 96000, so the width decides and outH becomes 480 * 160 / 800 = 96.
    // The minimum of 1 keeps a very thin picture from losing a side.
    if (std::uint64_t{outW} * h <= std::uint64_t{outH} * w)
        outH = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, std::uint64_t{h} * outW / w));
    else
        outW = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, std::uint64_t{w} * outH / h));

    const std::vector<std::uint32_t> columns = BoxStarts(w, outW);
    const std::vector<std::uint32_t> rows = BoxStarts(h, outH);
    scaled.rgb.resize(std::size_t{outW} * outH * 3);
    // Channel sums for one output row, cleared for each row. A single box over a whole 800 x 480
    // preview reaches at most 255 * 384000 = 97920000, which fits 32 bits.
    std::vector<std::uint32_t> sums(std::size_t{outW} * 3);
    for (std::uint32_t y = 0; y < outH; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (std::uint32_t r = rows[y]; r < rows[y + 1]; ++r) {
            const std::uint8_t* src = preview.rgb.data() + std::size_t{r} * w * 3;
            for (std::uint32_t x = 0; x < outW; ++x) {
                std::uint32_t* sum = sums.data() + std::size_t{x} * 3;
                for (std::uint32_t c = columns[x]; c < columns[x + 1]; ++c) {
                    sum[0] += src[std::size_t{c} * 3];
                    sum[1] += src[std::size_t{c} * 3 + 1];
                    sum[2] += src[std::size_t{c} * 3 + 2];
                }
            }
        }
        const std::uint32_t boxRows = rows[y + 1] - rows[y];
        std::uint8_t* dst = scaled.rgb.data() + std::size_t{y} * outW * 3;
        for (std::uint32_t x = 0; x < outW; ++x) {
            // Never zero, as no box is empty. Adding half of it rounds to nearest: a sum of 7 over
            // 4 pixels gives (7 + 2) / 4 = 2.
            const std::uint32_t count = boxRows * (columns[x + 1] - columns[x]);
            for (int k = 0; k < 3; ++k)
                dst[std::size_t{x} * 3 + k] =
                    static_cast<std::uint8_t>((sums[std::size_t{x} * 3 + k] + count / 2) / count);
        }
    }
    scaled.usable = true;
    scaled.width = outW;
    scaled.height = outH;
    return scaled;
}

} // namespace glintwell
