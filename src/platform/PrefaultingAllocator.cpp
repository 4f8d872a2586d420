// The allocator of prefaulted large buffers (PrefaultedBuffers.h), the same on every platform.

#include <new>

#include "PrefaultedBuffers.h"

namespace glintwell::platform {
namespace {

class Prefaulting final : public BufferAllocator {
public:
    std::unique_ptr<std::uint8_t[]> Allocate(std::size_t size) override {
        std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size]);
        if (buffer && size >= kPrefaultBytes)
            PrefaultBuffer(buffer.get(), size);
        return buffer;
    }
};

} // namespace

BufferAllocator& PrefaultingAllocator() {
    static Prefaulting allocator;
    return allocator;
}

} // namespace glintwell::platform
