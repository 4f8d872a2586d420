// Two threads give the raster that one thread gives, byte for byte, and the same answer
// when the picture cannot be converted.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CPictureConverter.h"
#include "PictureFiles.h"
#include "ScreenRaster.h"
#include "SyntheticJpeg.h"

namespace glintwell {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Outcome {
    bool ok;
    Bytes raster;
};

Outcome ConvertOn(unsigned threads, const Bytes& jpeg) {
    Outcome out{false, Bytes(kRasterBytes, 0xA5)};
    CPictureConverter converter;
    converter.SetThreads(threads);
    out.ok = converter.Convert(jpeg, out.raster).ok();
    return out;
}

void ExpectSameOnBothCounts(const Bytes& jpeg, const std::string& what) {
    const Outcome one = ConvertOn(1, jpeg);
    const Outcome two = ConvertOn(2, jpeg);
    ASSERT_EQ(one.ok, two.ok) << what;
    if (one.ok) {
        EXPECT_TRUE(one.raster == two.raster) << what << ": rasters differ";
    }
}

class TwoThreadFixtureTest : public ::testing::TestWithParam<std::string> {};

TEST_P(TwoThreadFixtureTest, SameRasterAsOneThread) {
    const Bytes jpeg = testing::ReadBytes(testing::FixtureDir() / GetParam());
    ASSERT_FALSE(jpeg.empty());
    ASSERT_TRUE(ConvertOn(2, jpeg).ok);
    ExpectSameOnBothCounts(jpeg, GetParam());
    // Cut short inside the data: both refuse, or both convert the same.
    ExpectSameOnBothCounts(Bytes(jpeg.begin(), jpeg.end() - jpeg.size() / 3), GetParam() + " cut");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TwoThreadFixtureTest,
                         ::testing::ValuesIn(testing::FilesIn(testing::FixtureDir())),
                         [](const auto& info) { return testing::TestNameOf(info.param); });

// Pictures of many coefficient chunks, so that the ring between the threads wraps around
// many times, with and without restart intervals, and with restart markers that the
// headers do not announce (each one met inside the data drops an MCU).
TEST(TwoThreadTest, LargePicturesWithAndWithoutRestartsComeOutAsOnOneThread) {
    struct Case {
        const char* name;
        int width, height, h, v;
        bool grey;
        unsigned restart;
    };
    const Case cases[] = {
        {"420 no restarts", 1200, 900, 2, 2, false, 0},
        {"420 restart 7", 1200, 900, 2, 2, false, 7},
        {"444 restart 250", 2400, 1000, 1, 1, false, 250},
        {"411 restart 1", 1000, 600, 4, 1, false, 1},
        {"grey restart 33", 1100, 1000, 1, 1, true, 33},
    };
    for (const Case& c : cases) {
        testing::SyntheticJpegOptions o;
        o.width = c.width;
        o.height = c.height;
        o.h_samp = c.h;
        o.v_samp = c.v;
        o.grey = c.grey;
        o.restart_mcus = c.restart;
        o.detail = 2;
        const Bytes jpeg = MakeSyntheticJpeg(o);
        ASSERT_TRUE(ConvertOn(2, jpeg).ok) << c.name;
        ExpectSameOnBothCounts(jpeg, c.name);
        if (c.restart != 0) {
            // Without the restart-interval segment the markers are met inside the data.
            Bytes unannounced = jpeg;
            for (std::size_t i = 2; i + 5 < unannounced.size(); ++i) {
                if (unannounced[i] == 0xFF && unannounced[i + 1] == 0xDD) {
                    unannounced[i + 4] = unannounced[i + 5] = 0;
                    break;
                }
            }
            ExpectSameOnBothCounts(unannounced, std::string(c.name) + " unannounced");
        }
    }
}

} // namespace
} // namespace glintwell
