#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "ScreenFit.h"
#include "LiteralModel.h"
#include "PictureKernels.h"

namespace glintwell::test {
namespace {

using Picture = std::vector<std::uint8_t>;

// A picture whose three colours vary differently with x and y.
Picture Pattern(std::uint32_t w, std::uint32_t h) {
    Picture p(std::size_t{w} * h * 3);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* px = &p[(std::size_t{y} * w + x) * 3];
            px[0] = static_cast<std::uint8_t>(x * 7 + y * 13);
            px[1] = static_cast<std::uint8_t>(x * x + y);
            px[2] = static_cast<std::uint8_t>(x ^ (y * 3));
        }
    }
    return p;
}

// Folds a whole picture with the fit, in MCU rows of 16 picture rows as the converter does.
class FitTest : public ::testing::Test {
protected:
    std::vector<std::uint8_t> Fit(const Picture& pic, std::uint32_t w, std::uint32_t h) {
        std::vector<std::uint8_t> raster(kRasterBytes, 0xEE); // every byte must be written
        fit = std::make_unique<ScreenFit>();
        fit->Compute(w, h);
        sums.assign(std::size_t{w} * 3, 0);
        fit->Begin(raster.data(), sums.data());
        // Rows as the colour conversion leaves them: blue bytes, then green, then red.
        std::vector<std::uint8_t> rows(std::size_t{w} * 3 * 16);
        for (std::uint32_t y = 0; y < h; y += 16) {
            const std::uint32_t n = std::min(16u, h - y);
            for (std::uint32_t i = 0; i < n; ++i) {
                for (std::uint32_t x = 0; x < w; ++x) {
                    for (std::uint32_t k = 0; k < 3; ++k) {
                        rows[i * w * 3 + k * w + x] = pic[((y + i) * std::size_t{w} + x) * 3 + k];
                    }
                }
            }
            fit->FoldRows(rows.data(), n, y);
        }
        fit->Finish();
        return raster;
    }

    std::unique_ptr<ScreenFit> fit;
    std::vector<std::uint16_t> sums;
};

std::array<int, 3> At(const std::vector<std::uint8_t>& raster, int x, int y) {
    const std::uint8_t* p = &raster[y * kRasterRowBytes + x * 3];
    return {p[0], p[1], p[2]};
}

std::array<int, 3> PicAt(const Picture& pic, std::uint32_t w, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &pic[(std::size_t{y} * w + x) * 3];
    return {p[0], p[1], p[2]};
}

bool BlackRow(const std::vector<std::uint8_t>& raster, std::uint32_t y) {
    return std::all_of(raster.begin() + y * kRasterRowBytes,
                       raster.begin() + (y + 1) * kRasterRowBytes,
                       [](std::uint8_t b) { return b == 0; });
}

TEST_F(FitTest, Geometries) {
    struct Case {
        std::uint32_t w, h, fit_w, fit_h, start, top, bottom;
    };
    const Case cases[] = {
        {800, 480, 800, 480, 0, 0, 0},   {1600, 960, 800, 480, 0, 0, 0},
        {1024, 768, 640, 480, 80, 0, 0}, {1920, 1080, 800, 450, 0, 15, 15},
        {480, 800, 288, 480, 256, 0, 0}, {800, 1, 800, 1, 0, 239, 240},
        {799, 479, 800, 479, 0, 0, 1},   {801, 479, 800, 478, 0, 1, 1},
        {400, 240, 800, 480, 0, 0, 0},   {2, 1, 800, 480, 0, 0, 0}, // 512 rows, clamped
        {5, 3, 800, 480, 0, 0, 0},       {1, 1000, 0, 480, 400, 0, 0},
        {65535, 1, 800, 0, 0, 240, 240}, {65535, 65535, 480, 480, 160, 0, 0},
        {7, 9, 377, 480, 211, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        if (c.h > 64) {
            // Tall pictures: the geometry only.
            ScreenFit geometry;
            geometry.Compute(c.w, c.h);
            EXPECT_EQ(geometry.fit_width, c.fit_w);
            EXPECT_EQ(geometry.fit_height, c.fit_h);
            if (std::size_t{c.w} * c.h > 4'000'000) {
                continue;
            }
        }
        const Picture full = Pattern(c.w, c.h);
        const std::vector<std::uint8_t> raster = Fit(full, c.w, c.h);
        EXPECT_EQ(fit->fit_width, c.fit_w);
        EXPECT_EQ(fit->fit_height, c.fit_h);
        EXPECT_EQ(fit->start_column, c.start);
        EXPECT_EQ(fit->top_margin, c.top);
        EXPECT_EQ(fit->bottom_margin, c.bottom);
        for (std::uint32_t y = 0; y < c.top; ++y) {
            ASSERT_TRUE(BlackRow(raster, y)) << "top row " << y;
        }
        for (std::uint32_t y = 480 - c.bottom; y < 480; ++y) {
            ASSERT_TRUE(BlackRow(raster, y)) << "bottom row " << y;
        }
        std::vector<std::uint8_t> expected;
        LiteralFit(full, c.w, c.h, expected);
        EXPECT_TRUE(raster == expected);
    }
}

TEST_F(FitTest, ScreenSizedPictureIsCopiedPixelForPixel) {
    const Picture pic = Pattern(800, 480);
    EXPECT_TRUE(Fit(pic, 800, 480) == pic);
}

TEST_F(FitTest, DoubleSizeAveragesSquaresOfFourWithTruncation) {
    const Picture pic = Pattern(1600, 960);
    const std::vector<std::uint8_t> raster = Fit(pic, 1600, 960);
    for (int y = 0; y < 480; y += 37) {
        for (int x = 0; x < 800; x += 13) {
            std::array<int, 3> sum{};
            for (int k = 0; k < 3; ++k) {
                sum[k] =
                    (PicAt(pic, 1600, 2 * x, 2 * y)[k] + PicAt(pic, 1600, 2 * x + 1, 2 * y)[k] +
                     PicAt(pic, 1600, 2 * x, 2 * y + 1)[k] +
                     PicAt(pic, 1600, 2 * x + 1, 2 * y + 1)[k]) /
                    4;
            }
            ASSERT_EQ(At(raster, x, y), sum) << x << "," << y;
        }
    }
}

TEST_F(FitTest, ReducedColumnsAverageRunsOfWholePictureColumns) {
    // 1024 x 768: raster column 80 takes picture columns 0 and 1, 81 takes 2 and 3, 82
    // takes 4 alone; columns 0 to 79 and 720 to 799 are black.
    Picture pic(1024 * 768 * 3);
    for (std::size_t i = 0; i < pic.size(); ++i) {
        pic[i] = static_cast<std::uint8_t>((i / 3) % 1024 * 3 + i % 3); // constant down a column
    }
    const std::vector<std::uint8_t> raster = Fit(pic, 1024, 768);
    auto col = [&](int x) { return PicAt(pic, 1024, x, 0); };
    const int y = 123;
    EXPECT_EQ(At(raster, 80, y)[1], (col(0)[1] + col(1)[1]) / 2);
    EXPECT_EQ(At(raster, 81, y)[1], (col(2)[1] + col(3)[1]) / 2);
    EXPECT_EQ(At(raster, 82, y), col(4));
    EXPECT_EQ(At(raster, 79, y), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(At(raster, 720, y), (std::array<int, 3>{0, 0, 0}));
    EXPECT_NE(At(raster, 719, y), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(FitTest, SmallPicturesAreEnlargedByNearestNeighbour) {
    // 2 x 1 fills the screen: the left half shows the first pixel, the right half the second.
    const Picture two = {10, 20, 30, 40, 50, 60};
    std::vector<std::uint8_t> raster = Fit(two, 2, 1);
    for (int y : {0, 240, 479}) {
        EXPECT_EQ(At(raster, 0, y), (std::array<int, 3>{10, 20, 30}));
        EXPECT_EQ(At(raster, 399, y), (std::array<int, 3>{10, 20, 30}));
        EXPECT_EQ(At(raster, 400, y), (std::array<int, 3>{40, 50, 60}));
        EXPECT_EQ(At(raster, 799, y), (std::array<int, 3>{40, 50, 60}));
    }
    // 799 x 479: fitted column c shows picture column c x 799 / 800; rows are copied.
    const Picture pic = Pattern(799, 479);
    raster = Fit(pic, 799, 479);
    for (int c : {0, 1, 2, 400, 798, 799}) {
        EXPECT_EQ(At(raster, c, 100), PicAt(pic, 799, c * 799 / 800, 100)) << c;
    }
    EXPECT_TRUE(BlackRow(raster, 479));
    // 400 x 240: every picture pixel becomes a square of four.
    const Picture half = Pattern(400, 240);
    raster = Fit(half, 400, 240);
    for (int y = 0; y < 480; y += 17) {
        for (int x = 0; x < 800; x += 11) {
            ASSERT_EQ(At(raster, x, y), PicAt(half, 400, x / 2, y / 2)) << x << "," << y;
        }
    }
}

// Each colour sum divided by its pixel count as by a division of doubles, truncated, the
// result kept to its low byte; a count of 0 counts as 1. Counts and sums on both sides of
// the limits of the converter's quicker division, and sums that are no average at all.
TEST(FitDivide, RowDivisionMatchesTruncatedDivisionOfDoubles) {
    std::vector<std::uint32_t> counts = {0, 1, 2, 3, 7, 56, 63, 64, 72, 255, 256, 4097};
    for (std::uint32_t n = (1u << 15) - 3; n <= (1u << 15) + 3; ++n) {
        counts.push_back(n);
    }
    counts.insert(counts.end(), {65535u, 1u << 20, 65535u * 65535u, 0xFFFFFFFFu});
    std::vector<std::uint32_t> sums = {0,         1,         254,        255,       256,
                                       1000,      65535,     0x7FFFFF,   0xFFFFFE,  0xFFFFFF,
                                       0x1000000, 0x1000001, 0x7FFFFFFF, 0xFFFFFFFF};
    std::uint32_t seed = 12345;
    for (int i = 0; i < 200; ++i) {
        seed = seed * 1103515245u + 12345u;
        sums.push_back(seed >> (i % 9));
    }
    std::uint32_t accum[kScreenWidth][4] = {};
    std::uint8_t out[kScreenWidth * 3] = {};
    int column = 0;
    const auto check = [&] {
        kernels::DivideRow(accum, column, out);
        for (int c = 0; c < column; ++c) {
            const double n = accum[c][3] == 0 ? 1.0 : static_cast<double>(accum[c][3]);
            for (int k = 0; k < 3; ++k) {
                const auto expected = static_cast<std::uint8_t>(
                    static_cast<std::uint32_t>(static_cast<double>(accum[c][k]) / n));
                ASSERT_EQ(out[3 * c + k], expected)
                    << "sum " << accum[c][k] << " count " << accum[c][3];
            }
        }
        column = 0;
    };
    for (std::size_t i = 0; i < counts.size(); ++i) {
        for (std::size_t j = 0; j < sums.size(); ++j) {
            // Alternating counts, as neighbouring columns have.
            const std::uint32_t n = counts[(i + j % 3) % counts.size()];
            const std::uint32_t s = sums[j];
            // A sum scaled to an average of the count, and the sum as it is.
            const std::uint32_t avg = n <= 0xFFFFFFFFu / 255 ? (s % 256) * n + s % (n + 1) : s;
            accum[column][0] = s;
            accum[column][1] = avg;
            accum[column][2] = sums[(j * 7) % sums.size()];
            accum[column][3] = n;
            if (++column == kScreenWidth) {
                check();
            }
        }
    }
    check();
}

} // namespace
} // namespace glintwell::test
