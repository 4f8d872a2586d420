// The converter takes all of its working memory from the allocator it is given: the MCU
// row, the ring of the two-thread conversion and the storage of the split entropy
// decoding. Without the row it refuses the picture; without the ring or the split's storage
// it converts anyway, on fewer threads, to the same raster.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "CPictureConverter.h"
#include "ScreenRaster.h"
#include "ScriptedAllocator.h"
#include "SyntheticJpeg.h"

namespace glintwell {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kNoFailure = static_cast<std::size_t>(-1);

struct Way {
    const char* name;
    unsigned threads;
    bool split;
    std::size_t buffers; // the MCU row; the ring; the split's storage
};
const Way kWays[] = {
    {"one thread", 1, false, 1},
    {"two threads", 2, false, 2},
    {"two threads, split decoding", 2, true, 3},
};

struct Outcome {
    ConversionResult result;
    Bytes raster = Bytes(kRasterBytes, 0xA5);
    SplitReport split;
    std::size_t calls = 0;
};

Outcome ConvertWith(const Bytes& jpeg, const Way& way, std::size_t fail_at) {
    test::ScriptedAllocator allocator;
    allocator.failAt = fail_at;
    Outcome out;
    {
        CPictureConverter converter(allocator);
        converter.SetThreads(way.threads);
        converter.SetSplitEntropy(way.split);
        out.result = converter.Convert(jpeg, out.raster);
        out.split = converter.LastSplitReport();
    }
    out.calls = allocator.sizes.size();
    return out;
}

Bytes Picture() {
    testing::SyntheticJpegOptions o;
    o.width = 1000;
    o.height = 700;
    o.detail = 2;
    return MakeSyntheticJpeg(o);
}

TEST(ConverterMemoryTest, EveryWorkingBufferComesFromTheAllocator) {
    const Bytes jpeg = Picture();
    const Outcome reference = ConvertWith(jpeg, kWays[0], kNoFailure);
    ASSERT_TRUE(reference.result);
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        const Outcome all = ConvertWith(jpeg, way, kNoFailure);
        ASSERT_TRUE(all.result);
        EXPECT_EQ(all.calls, way.buffers);
        EXPECT_EQ(all.split.started, way.split);
        EXPECT_TRUE(all.raster == reference.raster);

        // No MCU row: the picture is refused for want of memory.
        EXPECT_EQ(ConvertWith(jpeg, way, 0).result.refusal, PictureRefusal::kOutOfMemory);

        // No ring, or no storage for the split: fewer threads, the same raster.
        for (std::size_t fail_at = 1; fail_at < way.buffers; ++fail_at) {
            const Outcome fewer = ConvertWith(jpeg, way, fail_at);
            ASSERT_TRUE(fewer.result) << "failing call " << fail_at;
            EXPECT_FALSE(fewer.split.started) << "failing call " << fail_at;
            EXPECT_TRUE(fewer.raster == reference.raster) << "failing call " << fail_at;
        }
    }
}

} // namespace
} // namespace glintwell
