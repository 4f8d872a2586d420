// The buffers of one MCU row of pixels and its column sums.

#include "McuRowAssembly.h"

#include <cstddef>
#include <new>

namespace glintwell {

bool McuRowAssembly::Allocate(std::uint32_t width, std::uint32_t rows) {
    stride = width * 3;
    // The column sums follow the pixel rows at an offset rounded up to a multiple of 64.
    const std::size_t row_bytes = std::size_t{stride} * rows;
    const std::size_t row_bytes_aligned = (row_bytes + 63) & ~std::size_t{63};
    storage_.reset(new (std::nothrow) std::uint8_t[row_bytes_aligned + std::size_t{stride} * 2]);
    if (!storage_) {
        pixels = nullptr;
        column_sums = nullptr;
        return false;
    }
    pixels = storage_.get();
    column_sums = reinterpret_cast<std::uint16_t*>(pixels + row_bytes_aligned);
    return true;
}

void McuRowAssembly::Release() {
    storage_.reset();
    pixels = nullptr;
    column_sums = nullptr;
}

} // namespace glintwell
