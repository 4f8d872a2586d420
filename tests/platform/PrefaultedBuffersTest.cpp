// Prefaulted large buffers: the hint never changes a byte, whatever the buffer's size and
// alignment, and the prefaulting allocator gives buffers of the asked size.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "PrefaultedBuffers.h"

namespace glintwell::platform {
namespace {

TEST(PrefaultedBuffers, BytesStayAsTheyWere) {
    WarmHeap(8 * 1024 * 1024);
    for (const std::size_t size :
         {std::size_t{1}, std::size_t{4095}, kPrefaultBytes, std::size_t{3} * 1024 * 1024 + 17}) {
        std::vector<std::uint8_t> buffer(size + 1);
        for (std::size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = static_cast<std::uint8_t>(i * 7 + 3);
        // From an odd address, so the range's ends are not page boundaries.
        PrefaultBuffer(buffer.data() + 1, size);
        for (std::size_t i = 0; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], static_cast<std::uint8_t>(i * 7 + 3)) << size << " at " << i;
    }
    PrefaultBuffer(nullptr, 100);
}

TEST(PrefaultedBuffers, AllocatorGivesWritableBuffers) {
    for (const std::size_t size : {std::size_t{16}, kPrefaultBytes, std::size_t{5} * 1024 * 1024}) {
        const std::unique_ptr<std::uint8_t[]> buffer = PrefaultingAllocator().Allocate(size);
        ASSERT_TRUE(buffer);
        buffer[0] = 1;
        buffer[size - 1] = 2;
        EXPECT_EQ(buffer[0] + buffer[size - 1], 3);
    }
}

} // namespace
} // namespace glintwell::platform
