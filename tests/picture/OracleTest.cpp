// The converter's screen raster against an independent decoder (libjpeg-turbo's raw
// sample planes, put through the same colour factors and fit): both must agree within a
// small tolerance, and the black margins exactly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "CPictureConverter.h"
#include "PictureFiles.h"
#include "ReferenceRaster.h"
#include "ScreenRaster.h"
#include "SyntheticJpeg.h"

namespace glintwell {
namespace {

using testing::MakeReferenceRaster;
using testing::MakeSyntheticJpeg;
using testing::ReferenceRaster;
using testing::SyntheticJpegOptions;

// The two inverse transforms round differently by a step now and then; through the colour
// factors (up to 1.6 for a chroma step) that can reach three steps in one channel, while
// on average the rasters agree within a few hundredths of a step.
constexpr int kMaxChannelDiff = 4;
constexpr double kMaxMeanDiff = 0.15;

// Converts `jpeg` with CPictureConverter and compares the raster with the reference.
void ExpectMatchesReference(const std::vector<std::uint8_t>& jpeg, const std::string& what) {
    ReferenceRaster ref;
    std::string error;
    ASSERT_TRUE(MakeReferenceRaster(jpeg, ref, &error)) << what << ": " << error;

    std::vector<std::uint8_t> raster(kRasterBytes, 0xA5); // anything left unwritten shows
    CPictureConverter converter;
    ASSERT_TRUE(converter.Convert(jpeg, raster)) << what << " was not converted";

    int worst = 0, worst_x = 0, worst_y = 0, worst_k = 0;
    std::uint64_t total = 0, channels = 0;
    int margin_faults = 0, first_margin_x = -1, first_margin_y = -1;
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * kRasterRowBytes + x * 3;
            if (!ref.covered[static_cast<std::size_t>(y) * kScreenWidth + x]) {
                if (raster[at] != 0 || raster[at + 1] != 0 || raster[at + 2] != 0) {
                    if (margin_faults++ == 0) {
                        first_margin_x = x;
                        first_margin_y = y;
                    }
                }
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                const int d = std::abs(int{raster[at + k]} - int{ref.raster[at + k]});
                total += d;
                ++channels;
                if (d > worst) {
                    worst = d;
                    worst_x = x;
                    worst_y = y;
                    worst_k = k;
                }
            }
        }
    }
    const double mean = channels ? static_cast<double>(total) / channels : 0.0;
    std::ostringstream where;
    where << what << " (" << ref.width << "x" << ref.height << ", " << ref.components
          << " components)";
    EXPECT_EQ(margin_faults, 0) << where.str() << ": " << margin_faults
                                << " margin pixels are not black, first at (" << first_margin_x
                                << ", " << first_margin_y << ")";
    EXPECT_LE(worst, kMaxChannelDiff)
        << where.str() << ": worst difference at (" << worst_x << ", " << worst_y << ") channel "
        << worst_k << ": ours "
        << int{raster[static_cast<std::size_t>(worst_y) * kRasterRowBytes + worst_x * 3 + worst_k]}
        << ", reference "
        << int{ref.raster[static_cast<std::size_t>(worst_y) * kRasterRowBytes + worst_x * 3 +
                          worst_k]};
    EXPECT_LE(mean, kMaxMeanDiff) << where.str() << ": mean difference " << mean;
    ::testing::Test::RecordProperty("max_diff", worst);
    ::testing::Test::RecordProperty("mean_diff_x1000", static_cast<int>(mean * 1000));
}

// --- The committed fixtures -------------------------------------------------------------

class OracleFixtureTest : public ::testing::TestWithParam<std::string> {};

TEST_P(OracleFixtureTest, RasterMatchesIndependentDecoder) {
    const auto path = testing::FixtureDir() / GetParam();
    const std::vector<std::uint8_t> jpeg = testing::ReadBytes(path);
    ASSERT_FALSE(jpeg.empty()) << path;
    ExpectMatchesReference(jpeg, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OracleFixtureTest,
                         ::testing::ValuesIn(testing::FilesIn(testing::FixtureDir())),
                         [](const auto& info) { return testing::TestNameOf(info.param); });

TEST(OracleFixtureSet, CoversTheLayouts) {
    // The fixtures above must keep covering these kinds (a renamed file would drop one).
    const auto files = testing::FilesIn(testing::FixtureDir());
    for (const char* prefix : {"s444_", "s422_", "s420_", "s440_", "s411_", "grey_", "restart_",
                               "odd_", "tiny_", "exif_", "exif_turned"}) {
        EXPECT_TRUE(std::any_of(files.begin(), files.end(),
                                [&](const std::string& f) { return f.starts_with(prefix); }))
            << "no fixture named " << prefix << "*";
    }
}

// --- Pictures generated here: sizes too big to commit -----------------------------------

struct GeneratedCase {
    const char* name;
    SyntheticJpegOptions options;
    // Where the fitted picture stands on the screen.
    int left, top, fit_width, fit_height;
};

SyntheticJpegOptions Opts(int w, int h, int hs, int vs, bool grey = false, unsigned restart = 0,
                          int quality = 85, int detail = 1) {
    SyntheticJpegOptions o;
    o.width = w;
    o.height = h;
    o.h_samp = hs;
    o.v_samp = vs;
    o.grey = grey;
    o.restart_mcus = restart;
    o.quality = quality;
    o.detail = detail;
    o.seed = static_cast<unsigned>(w * 31 + h);
    return o;
}

const GeneratedCase kGenerated[] = {
    {"screen_800x480_420", Opts(800, 480, 2, 2), 0, 0, 800, 480},
    {"double_1600x960_422", Opts(1600, 960, 2, 1), 0, 0, 800, 480},
    {"fourthirds_1024x768_444", Opts(1024, 768, 1, 1), 80, 0, 640, 480},
    {"hd_1920x1080_420", Opts(1920, 1080, 2, 2, false, 0, 75), 0, 15, 800, 450},
    {"portrait_480x800_440", Opts(480, 800, 1, 2), 256, 0, 288, 480},
    {"line_800x1_grey", Opts(800, 1, 1, 1, true), 0, 239, 800, 1},
    {"nearly_799x479_411", Opts(799, 479, 4, 1), 0, 0, 800, 479},
    {"small_400x240_420", Opts(400, 240, 2, 2), 0, 0, 800, 480},
    {"small_333x150_grey", Opts(333, 150, 1, 1, true), 0, 60, 800, 360},
    {"narrow_100x700_444", Opts(100, 700, 1, 1), 366, 0, 68, 480},
    {"wide_1500x90_420", Opts(1500, 90, 2, 2), 0, 216, 800, 48},
    // More than 65,535 MCUs, restart interval 250 (does not divide 65,536).
    {"restart250_2400x2000_444", Opts(2400, 2000, 1, 1, false, 250, 60, 0), 112, 0, 576, 480},
};

void PrintTo(const GeneratedCase& c, std::ostream* os) {
    *os << c.name;
}

class OracleGeneratedTest : public ::testing::TestWithParam<GeneratedCase> {};

TEST_P(OracleGeneratedTest, RasterMatchesIndependentDecoder) {
    const GeneratedCase& c = GetParam();
    const std::vector<std::uint8_t> jpeg = MakeSyntheticJpeg(c.options);

    // The reference's own geometry first: exactly the fitted rectangle is covered.
    ReferenceRaster ref;
    ASSERT_TRUE(MakeReferenceRaster(jpeg, ref));
    int outside = 0, inside = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            const bool in_fit =
                x >= c.left && x < c.left + c.fit_width && y >= c.top && y < c.top + c.fit_height;
            const bool covered = ref.covered[static_cast<std::size_t>(y) * kScreenWidth + x];
            outside += covered && !in_fit;
            inside += !covered && in_fit;
        }
    }
    EXPECT_EQ(outside, 0) << "reference covers pixels outside the fitted rectangle";
    EXPECT_EQ(inside, 0) << "reference leaves pixels of the fitted rectangle black";

    ExpectMatchesReference(jpeg, c.name);
}

INSTANTIATE_TEST_SUITE_P(Generated, OracleGeneratedTest, ::testing::ValuesIn(kGenerated),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace glintwell
