#pragma once

#include <cstdint>

#include "BlockLayout.h"
#include "JpegFrame.h"

namespace glintwell {

// The quantisation tables: the three that the file defines, as it stores them, and the one
// of each component in the layout of a coefficient block, which the transform reads.
struct QuantTables {
    // Tables 0, 1, 2 in zig-zag order, as stored in the file.
    std::int16_t table[3][64] = {};
    // The table of components 0, 1, 2, each value at kBlockPosition of its zig-zag index.
    alignas(64) std::int16_t by_component[3][64] = {};

    // Fills `by_component` from the tables the frame assigns to the components.
    void BuildComponentTables(const FrameHeader& frame) {
        for (int c = 0; c < 3; ++c) {
            for (int k = 0; k < 64; ++k) {
                by_component[c][kBlockPosition[k]] = frame.comp_quant[c][k];
            }
        }
    }
};

} // namespace glintwell
