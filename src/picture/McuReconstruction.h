#pragma once

#include <cstdint>

#include "BufferAllocator.h"
#include "ExifOrientation.h"
#include "FitChoice.h"
#include "JpegHeaders.h"
#include "McuBuffers.h"
#include "McuRowAssembly.h"
#include "ScreenFit.h"

namespace glintwell {

// The second half of a conversion: takes decoded MCUs in scan order, transforms and
// colour-converts them into one MCU row of pixels, and folds each finished MCU row into
// the screen raster. It reads the shared headers and owns its MCU planes, the MCU row and
// the fit, so one thread at a time works it.
class McuReconstruction {
public:
    explicit McuReconstruction(const JpegHeaders& headers) : headers_(headers) {}
    McuReconstruction(const McuReconstruction&) = delete;
    McuReconstruction& operator=(const McuReconstruction&) = delete;

    // Starts a picture whose headers are parsed: fits it, shown in `orientation`, into
    // `raster` (kRasterBytes; the top margin is written now) as `choice` says and obtains
    // one MCU row from `allocator`. False when that memory cannot be had.
    bool Begin(std::uint8_t* raster, Orientation orientation, BufferAllocator& allocator,
               const FitChoice& choice = {});
    // Adds the next MCU in scan order (`coef` and `last` as the entropy decoder wrote them).
    // With `chroma`, its two chroma planes (256 samples each, laid out as McuPlanes::plane)
    // are already transformed and only the luma blocks are. After the picture's last MCU
    // the raster is complete.
    void AddMcu(const std::int16_t (*coef)[64], const std::uint8_t* last,
                const std::int16_t* chroma = nullptr);
    // Gives the MCU row back.
    void End() { row_.Release(); }
    // Where the fitted picture stands in the raster.
    CoveredArea Covered() const { return fit_.Covered(); }

private:
    const JpegHeaders& headers_;
    ScreenFit fit_;
    McuRowAssembly row_;
    McuPlanes planes_;
};

} // namespace glintwell
