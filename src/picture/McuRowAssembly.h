#pragma once

#include <cstdint>
#include <memory>

#include "BufferAllocator.h"

namespace glintwell {

// The MCU row being assembled for the fit: one MCU row of decoded pixels, the row of column
// sums that the fit works in, and where the decode stands in the picture. The buffers are
// obtained for one picture and given back after it, so memory does not grow with the
// picture's height.
class McuRowAssembly {
public:
    std::uint32_t rows_done = 0;   // picture rows already fitted
    std::uint32_t mcu_x = 0;       // left picture column of the current MCU
    std::uint32_t work_stride = 0; // bytes per row of `work_rows`: the picture's width x 3
    // One MCU row of pixels; each row holds `width` blue bytes, then as many green, then as
    // many red.
    std::uint8_t* work_rows = nullptr;
    // Per picture column, the sums of blue, green and red down a run of rows (the three
    // sums in three arrays of `width`); lives in the same allocation after `work_rows`.
    std::uint16_t* column_sums = nullptr;

    // A new picture: no rows fitted yet, the first MCU at column 0.
    void Rewind() {
        rows_done = 0;
        mcu_x = 0;
    }
    // Obtains the buffers for a picture `width` pixels wide whose MCU rows are `rows` pixel
    // rows high, from `allocator`. False when the memory cannot be had.
    bool Allocate(std::uint32_t width, std::uint32_t rows, BufferAllocator& allocator);
    // Gives the buffers back.
    void Release();

private:
    std::unique_ptr<std::uint8_t[]> storage_;
};

} // namespace glintwell
