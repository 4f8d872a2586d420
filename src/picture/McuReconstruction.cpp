// Decoded MCUs into the screen raster: transform, colour and the streaming fit of each
// finished MCU row.

#include "McuReconstruction.h"

#include <algorithm>

#include "JpegTransform.h"

namespace glintwell {

bool McuReconstruction::Begin(std::uint8_t* raster, Orientation orientation,
                              BufferAllocator& allocator, const FitChoice& choice) {
    const FrameHeader& frame = headers_.frame;
    row_.Rewind();
    // The parts of a plane that a component's blocks do not cover stay zero.
    planes_ = McuPlanes{};
    fit_.Compute(frame.width, frame.height, orientation, choice.mode);
    // One MCU row of pixels and one row of column sums, sized for this picture.
    if (!row_.Allocate(frame.width, headers_.McuHeight(), allocator)) {
        return false;
    }
    fit_.Begin(raster, row_.column_sums, choice.margin);
    return true;
}

void McuReconstruction::AddMcu(const std::int16_t (*coef)[64], const std::uint8_t* last,
                               const std::int16_t* chroma) {
    const FrameHeader& frame = headers_.frame;
    std::int16_t(*plane)[256] = planes_.plane;
    if (chroma != nullptr) {
        TransformComponent(headers_, 0, coef, last, plane[0]);
        ColourConvertMcu(frame, plane[0], chroma, chroma + 256, row_);
    } else {
        // A greyscale picture's chroma is neutral and not looked at.
        const int components = frame.component_count == 1 ? 1 : 3;
        for (int c = 0; c < components; ++c) {
            TransformComponent(headers_, c, coef, last, plane[c]);
        }
        ColourConvertMcu(frame, plane[0], plane[1], plane[2], row_);
    }
    row_.mcu_x += headers_.McuWidth();
    if (row_.mcu_x >= frame.width) {
        row_.mcu_x = 0;
        const std::uint32_t n = std::min(headers_.McuHeight(), frame.height - row_.rows_done);
        fit_.FoldRows(row_.work_rows, n, row_.rows_done);
        row_.rows_done += n;
        if (row_.rows_done >= frame.height) {
            fit_.Finish();
        }
    }
}

} // namespace glintwell
