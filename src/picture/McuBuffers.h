#pragma once

#include <cstdint>

namespace glintwell {

// One MCU on its way from the entropy decoder to the colour conversion: its coefficient
// blocks with the highest index written in each, and its three planes after the inverse
// transform.
struct McuBuffers {
    static constexpr int kMaxBlocks = 10; // blocks of all components in one MCU

    // The coefficient blocks (each coefficient at kBlockPosition of its zig-zag index):
    // component 0's, then 1's, then 2's.
    alignas(64) std::int16_t coef[kMaxBlocks][64] = {};
    // Highest zig-zag index written non-zero in each block (0: DC only).
    std::uint8_t last[kMaxBlocks] = {};
    // One MCU of each component; rows are h_factor[0] x 8 samples wide for all three.
    alignas(64) std::int16_t plane[3][256] = {};
};

} // namespace glintwell
