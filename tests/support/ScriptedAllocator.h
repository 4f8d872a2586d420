#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "BufferAllocator.h"

namespace glintwell::test {

// Hands out buffers like the default allocator, but fails the calls it is told to fail and
// lets a test act between the calls.
class ScriptedAllocator final : public BufferAllocator {
public:
    std::unique_ptr<std::uint8_t[]> Allocate(std::size_t size) override {
        const std::size_t index = sizes.size();
        sizes.push_back(size);
        if (beforeCall)
            beforeCall(index);
        if (index == failAt)
            return nullptr;
        return BufferAllocator::Default().Allocate(size);
    }

    std::size_t failAt = static_cast<std::size_t>(-1);
    std::function<void(std::size_t index)> beforeCall;
    std::vector<std::size_t> sizes;
};

} // namespace glintwell::test
