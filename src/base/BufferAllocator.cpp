/*
 * Hands out uninitialised byte arrays from the heap, null when memory runs out, through one
 * allocator built on first use and shared by the process.
 */
#include "BufferAllocator.h"

#include <new>

namespace glintwell {
namespace {

class NothrowAllocator final : public BufferAllocator {
public:
    std::unique_ptr<std::uint8_t[]> Allocate(std::size_t size) override {
        return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]);
    }
};

} // namespace

BufferAllocator& BufferAllocator::Default() {
    static NothrowAllocator allocator;
    return allocator;
}

} // namespace glintwell
