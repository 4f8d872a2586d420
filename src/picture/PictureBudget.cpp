// The limits that tie what a picture may cost to the size of its file.

#include "PictureBudget.h"

#include <algorithm>

namespace glintwell {

std::uint64_t WorkingBytesAllowed(std::size_t file_size) {
    const std::uint64_t grown = std::uint64_t{file_size} * kWorkingBytesPerFileByte;
    return std::min(kMaxWorkingBytes, std::max(kFreeWorkingBytes, grown));
}

std::uint64_t JpegCoefficientBytes(const PictureFacts& facts) {
    std::uint32_t h_max = 1, v_max = 1;
    const std::uint32_t count = std::min<std::uint32_t>(facts.components, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        h_max = std::max<std::uint32_t>(h_max, facts.sampling[i] >> 4);
        v_max = std::max<std::uint32_t>(v_max, facts.sampling[i] & 15);
    }
    const std::uint64_t mcus_across = (std::uint64_t{facts.width} + 8 * h_max - 1) / (8 * h_max);
    const std::uint64_t mcus_down = (std::uint64_t{facts.height} + 8 * v_max - 1) / (8 * v_max);
    std::uint64_t blocks = 0;
    for (std::uint32_t i = 0; i < facts.components; ++i) {
        // Components beyond the fourth are counted as fully sampled.
        const std::uint32_t h = i < 4 ? std::max(1, facts.sampling[i] >> 4) : h_max;
        const std::uint32_t v = i < 4 ? std::max(1, facts.sampling[i] & 15) : v_max;
        blocks += mcus_across * h * mcus_down * v;
    }
    return blocks * 128;
}

bool JpegHeldWhole(const PictureFacts& facts) {
    const std::uint8_t m = facts.frame_marker;
    const bool progressive = m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE;
    return progressive || facts.first_scan_components < facts.components;
}

std::uint64_t DecodedPictureBytes(const PictureFacts& facts, std::uint32_t bytes_per_pixel) {
    return std::uint64_t{facts.width} * facts.height * bytes_per_pixel;
}

} // namespace glintwell
