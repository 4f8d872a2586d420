#pragma once

#include <cstdint>

namespace glintwell {

// What the frame header says about the picture, and what follows from it.
struct FrameHeader {
    std::uint32_t width = 0;           // picture width in pixels
    std::uint32_t height = 0;          // picture height in pixels
    std::uint16_t component_count = 0; // 1 or 3
    std::uint8_t component_id[3] = {};
    // Sampling factors of components 0, 1, 2 (a greyscale frame is taken as 1 x 1).
    std::uint16_t h_factor[3] = {};
    std::uint16_t v_factor[3] = {};
    // Component 0's factor divided by the component's own (entry 0 is 1).
    std::uint16_t h_ratio[3] = {};
    std::uint16_t v_ratio[3] = {};
    std::uint16_t mcu_blocks[3] = {}; // h_factor x v_factor
    // The quantisation table of components 0, 1, 2 (zig-zag order, 64 values).
    const std::int16_t* comp_quant[3] = {};
};

// The Huffman table slots the scan header assigns: class x 2 + identifier (0 DC 0, 1 DC 1,
// 2 AC 0, 3 AC 1).
struct ScanHeader {
    std::uint8_t luma_dc_slot = 0;
    std::uint8_t luma_ac_slot = 0;
    std::uint8_t chroma_dc_slot[2] = {}; // components 1 and 2
    std::uint8_t chroma_ac_slot[2] = {};
};

} // namespace glintwell
