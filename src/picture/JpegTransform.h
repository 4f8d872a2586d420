#pragma once

#include <cstdint>

#include "JpegHeaders.h"
#include "McuRowAssembly.h"

namespace glintwell {

// Transforms component `component`'s blocks of one MCU (`coef` and `last` as the entropy
// decoder wrote them), each straight into its place in the component's plane `out`.
void TransformComponent(const JpegHeaders& headers, int component, const std::int16_t (*coef)[64],
                        const std::uint8_t* last, std::int16_t* out);

// Converts one MCU's planes (luma `y`, chroma `cb` and `cr`, laid out as McuPlanes::plane)
// at column row.mcu_x of the MCU row being assembled into its pixels; chroma samples are
// repeated over the luma samples they cover. The part of the MCU beyond the picture's
// right or bottom edge is not written.
void ColourConvertMcu(const FrameHeader& frame, const std::int16_t* y, const std::int16_t* cb,
                      const std::int16_t* cr, McuRowAssembly& row);

} // namespace glintwell
