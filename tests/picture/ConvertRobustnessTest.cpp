// Damaged input: cut-off files and flipped bytes. (The inputs the fuzzers once tripped over
// are replayed through the fuzz targets themselves, from fuzz/regress/.)
// Whatever the bytes, the converter must neither read nor write outside its buffers (the
// sanitizer build checks that) and must give an answer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "CPictureConverter.h"
#include "PictureFiles.h"
#include "ScreenRaster.h"

namespace glintwell {
namespace {

// The input is copied into a buffer of exactly its length, so that a read past its end
// is caught by the sanitizer rather than landing in the rest of a larger vector.
bool ConvertExactly(const std::vector<std::uint8_t>& bytes, std::size_t length) {
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.begin() + length);
    copy.shrink_to_fit();
    static std::vector<std::uint8_t> raster(kRasterBytes);
    CPictureConverter converter;
    return converter.Convert(copy, raster).ok();
}

class DamagedFixtureTest : public ::testing::TestWithParam<std::string> {};

TEST_P(DamagedFixtureTest, CutOffFileIsRefused) {
    const std::vector<std::uint8_t> jpeg = testing::ReadBytes(testing::FixtureDir() / GetParam());
    ASSERT_GT(jpeg.size(), 8u);
    ASSERT_TRUE(ConvertExactly(jpeg, jpeg.size()));
    // Without its last four bytes a file always lacks data its last MCU needs (only the
    // end-of-image marker and at most one byte of padding or stuffing follow that data).
    const std::size_t last = jpeg.size() - 4;
    const std::size_t step = std::max<std::size_t>(1, last / 80);
    for (std::size_t length = 0; length <= last; length += step)
        EXPECT_FALSE(ConvertExactly(jpeg, length)) << "cut off after " << length << " bytes";
    EXPECT_FALSE(ConvertExactly(jpeg, last)) << "cut off after " << last << " bytes";
}

// A damaged file is refused with a reason a person can read, or converted; either way the
// answer is the converter's own, not the memory it happened to find: the same bytes give
// the same answer and the same raster every time.
TEST_P(DamagedFixtureTest, FlippedBytesGiveAReasonOrAPictureAndTheSameOneTwice) {
    const std::vector<std::uint8_t> jpeg = testing::ReadBytes(testing::FixtureDir() / GetParam());
    ASSERT_FALSE(jpeg.empty());
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    std::vector<std::uint8_t> first(kRasterBytes);
    std::vector<std::uint8_t> second(kRasterBytes);
    for (int round = 0; round < 60; ++round) {
        std::vector<std::uint8_t> damaged = jpeg;
        const int flips = 1 + static_cast<int>(next() % 4);
        for (int i = 0; i < flips; ++i) {
            const std::size_t at = next() % damaged.size();
            // Sometimes a marker byte, sometimes a random one.
            damaged[at] = (next() % 4 == 0) ? 0xFF : static_cast<std::uint8_t>(next());
        }
        // Rasters filled differently beforehand: a converted picture must cover all of it.
        std::fill(first.begin(), first.end(), std::uint8_t{0x00});
        std::fill(second.begin(), second.end(), std::uint8_t{0xA5});
        CPictureConverter converter;
        const ConversionResult once = converter.Convert(damaged, first);
        const ConversionResult twice = CPictureConverter().Convert(damaged, second);
        ASSERT_EQ(once.refusal, twice.refusal) << "round " << round;
        if (once.ok())
            EXPECT_TRUE(first == second) << "round " << round << ": pixels left unwritten";
        else
            EXPECT_STRNE(PictureRefusalText(once.refusal), "") << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedFixtureTest,
                         ::testing::ValuesIn(testing::FilesIn(testing::FixtureDir())),
                         [](const auto& info) { return testing::TestNameOf(info.param); });

TEST(ConvertRobustness, EmptyAndTinyInputsAreRefused) {
    for (std::size_t n : {0u, 1u, 2u, 3u, 4u}) {
        const std::vector<std::uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xD9};
        EXPECT_FALSE(ConvertExactly(bytes, std::min<std::size_t>(n, bytes.size())));
    }
}

TEST(ConvertRobustness, ShortRasterIsRefused) {
    const std::vector<std::uint8_t> jpeg =
        testing::ReadBytes(testing::FixtureDir() / "s444_61x47.jpg");
    std::vector<std::uint8_t> raster(kRasterBytes - 1);
    CPictureConverter converter;
    EXPECT_FALSE(converter.Convert(jpeg, raster));
}

} // namespace
} // namespace glintwell
