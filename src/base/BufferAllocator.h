#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace glintwell {

// Where the Load job, the picture reader and the picture converter take their large
// buffers from. A null result is a memory failure that the caller reports; it never
// throws. A buffer is aligned as operator new[] aligns one.
class BufferAllocator {
public:
    virtual ~BufferAllocator() = default;
    virtual std::unique_ptr<std::uint8_t[]> Allocate(std::size_t size) = 0;

    // Plain nothrow allocation.
    static BufferAllocator& Default();
};

} // namespace glintwell
