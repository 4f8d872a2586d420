// Prefaulting on Linux: transparent huge pages asked for with madvise, then every page of
// the range populated writable with one madvise call; the C library's heap tuned so that
// large blocks reuse such pages.

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "PrefaultedBuffers.h"

namespace glintwell::platform {
namespace {

std::uintptr_t RoundUp(std::uintptr_t value, std::uintptr_t step) {
    return (value + step - 1) / step * step;
}
std::uintptr_t RoundDown(std::uintptr_t value, std::uintptr_t step) {
    return value / step * step;
}

} // namespace

void PrefaultBuffer(void* data, std::size_t size) {
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (data == nullptr || pageSize <= 0)
        return;
    // Only whole pages inside the buffer: the pages at its ends may be shared with other
    // allocations.
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t page = static_cast<std::uintptr_t>(pageSize);
    const std::uintptr_t first = RoundUp(start, page);
    const std::uintptr_t last = RoundDown(start + size, page);
    if (last <= first)
        return;
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
    const std::uintptr_t hugeFirst = RoundUp(start, kHugePage);
    const std::uintptr_t hugeLast = RoundDown(start + size, kHugePage);
    if (hugeLast > hugeFirst)
        ::madvise(reinterpret_cast<void*>(hugeFirst), hugeLast - hugeFirst, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    // Fails harmlessly on kernels before 5.14.
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
}

void WarmHeap(std::size_t bytes) {
#ifdef __GLIBC__
    // Blocks up to 64 MiB from the heap, and up to 64 MiB of freed heap kept.
    constexpr int kHeapBlocks = 64 * 1024 * 1024;
    ::mallopt(M_MMAP_THRESHOLD, kHeapBlocks);
    ::mallopt(M_TRIM_THRESHOLD, kHeapBlocks);
    if (bytes == 0 || bytes > static_cast<std::size_t>(kHeapBlocks))
        return;
    // Grown, made present and freed again: the top of the heap keeps the pages.
    void* block = std::malloc(bytes);
    if (block == nullptr)
        return;
    PrefaultBuffer(block, bytes);
    std::free(block);
#else
    (void)bytes;
#endif
}

} // namespace glintwell::platform
