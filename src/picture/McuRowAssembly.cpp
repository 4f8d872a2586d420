// The buffers of one MCU row of pixels and its column sums.

#include "McuRowAssembly.h"

#include <cstddef>

namespace glintwell {

bool McuRowAssembly::Allocate(std::uint32_t width, std::uint32_t rows, BufferAllocator& allocator) {
    work_stride = width * 3;
    // The column sums follow the pixel rows at an offset rounded up to a multiple of 64.
    const std::size_t row_bytes = std::size_t{work_stride} * rows;
    const std::size_t row_bytes_aligned = (row_bytes + 63) & ~std::size_t{63};
    storage_ = allocator.Allocate(row_bytes_aligned + std::size_t{work_stride} * 2);
    if (!storage_) {
        work_rows = nullptr;
        column_sums = nullptr;
        return false;
    }
    work_rows = storage_.get();
    column_sums = reinterpret_cast<std::uint16_t*>(work_rows + row_bytes_aligned);
    return true;
}

void McuRowAssembly::Release() {
    storage_.reset();
    work_rows = nullptr;
    column_sums = nullptr;
}

} // namespace glintwell
