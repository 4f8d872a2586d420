#pragma once

#include <cstdint>

namespace glintwell {

// One MCU's coefficient blocks as the entropy decoder writes them: component 0's blocks,
// then 1's, then 2's, each coefficient at kBlockPosition of its zig-zag index, with the
// highest zig-zag index written non-zero in each block (0: DC only).
struct McuBlocks {
    static constexpr int kMaxBlocks = 10; // blocks of all components in one MCU

    alignas(64) std::int16_t coef[kMaxBlocks][64] = {};
    std::uint8_t last[kMaxBlocks] = {};
};

// One MCU of each component after the inverse transform; rows are h_factor[0] x 8 samples
// wide for all three.
struct McuPlanes {
    alignas(64) std::int16_t plane[3][256] = {};
};

} // namespace glintwell
