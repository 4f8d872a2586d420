// Inverse transform and colour conversion: each coefficient block is dequantised,
// brought into natural order and inverse-transformed (the Chen-Wang fast integer IDCT
// with its short paths and its clamping to -255..255), laid out in its component's
// plane, and the planes are converted into blue, green, red pixels in the working rows.
// The loops themselves are in PictureKernels.

#include "JpegTransform.h"

#include <algorithm>

#include "PictureKernels.h"

namespace glintwell {

// Block v x h_factor + h (block row v, block column h) covers plane rows v x 8 to v x 8 + 7
// and columns h x 8 to h x 8 + 7, plane rows being h_factor[0] x 8 samples wide.
void TransformComponent(const JpegHeaders& headers, int component, const std::int16_t (*coef)[64],
                        const std::uint8_t* last, std::int16_t* out) {
    const FrameHeader& frame = headers.frame;
    int first = 0;
    for (int c = 0; c < component; ++c) {
        first += frame.mcu_blocks[c];
    }
    kernels::TransformBlocks(&coef[first], &last[first], frame.mcu_blocks[component],
                             headers.quant.by_component[component], component == 0 ? 128 : 0, out,
                             frame.h_factor[0] * 8, frame.h_factor[component]);
}

void ColourConvertMcu(const FrameHeader& frame, const std::int16_t* y, const std::int16_t* cb,
                      const std::int16_t* cr, McuRowAssembly& row) {
    kernels::McuColour m;
    m.y = y;
    m.cb = cb;
    m.cr = cr;
    m.plane_width = frame.h_factor[0] * 8;
    m.rows = static_cast<int>(
        std::min<std::uint32_t>(frame.v_factor[0] * 8u, frame.height - row.rows_done));
    m.cols =
        static_cast<int>(std::min<std::uint32_t>(frame.h_factor[0] * 8u, frame.width - row.mcu_x));
    m.h_ratio1 = frame.h_ratio[1];
    m.v_ratio1 = frame.v_ratio[1];
    m.h_ratio2 = frame.h_ratio[2];
    m.v_ratio2 = frame.v_ratio[2];
    m.grey = frame.component_count == 1;
    m.out = row.work_rows + row.mcu_x;
    m.stride = row.work_stride;
    m.channel = frame.width;
    kernels::ColourConvert(m);
}

} // namespace glintwell
