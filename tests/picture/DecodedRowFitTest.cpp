// Rows that another decoder delivers, in each row layout, fitted exactly as the same picture
// folded in planar rows; transparency against black; the size limit; missing rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "DecodedRowFit.h"
#include "ScreenFit.h"
#include "ScreenRaster.h"

namespace glintwell::test {
namespace {

struct Pixel {
    std::uint8_t r, g, b, a;
};

// The picture is a pure function of the position, so Rows and Expected build the same pixels
// without sharing a buffer. The casts keep the low eight bits: at column 36, row 22 red is 252 +
// 286 = 538, stored as 26.
Pixel At(std::uint32_t x, std::uint32_t y) {
    return {static_cast<std::uint8_t>(x * 7 + y * 13), static_cast<std::uint8_t>(x * x + y),
            static_cast<std::uint8_t>(x ^ (y * 3)), static_cast<std::uint8_t>(x * 11 + y * 5)};
}

// What the picture shows: against black, each colour times alpha / 255 rounded to nearest.
std::uint8_t Shown(std::uint8_t c, std::uint8_t a, bool alpha) {
    // 255 is odd, so no product falls exactly halfway between two values; 200 at alpha 128 is
    // 100.39 and gives 100.
    return alpha ? static_cast<std::uint8_t>(std::lround(c * a / 255.0)) : c;
}

// The raster of the picture folded straight in planar rows, one at a time.
std::vector<std::uint8_t> Expected(std::uint32_t w, std::uint32_t h, RowLayout layout) {
    const bool grey = layout == RowLayout::kGrey;
    const bool alpha = layout == RowLayout::kRgba || layout == RowLayout::kBgra;
    // The same fill as the test's own raster gets, so a byte that just one of the two leaves
    // unwritten shows as a difference, unless 0xEE happens to be right there.
    std::vector<std::uint8_t> raster(kRasterBytes, 0xEE);
    auto fit = std::make_unique<ScreenFit>();
    std::vector<std::uint16_t> sums(std::size_t{w} * 3);
    // The size goes in first, then the buffers, then the rows from the top; Finish comes last,
    // before the raster is read.
    fit->Compute(w, h);
    fit->Begin(raster.data(), sums.data());
    std::vector<std::uint8_t> row(std::size_t{w} * 3);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const Pixel p = At(x, y);
            // The planes lie one after another as blue, green, red, each w bytes long; a grey
            // picture puts its one sample in all three.
            row[x] = grey ? p.r : Shown(p.b, p.a, alpha);
            row[w + x] = grey ? p.r : Shown(p.g, p.a, alpha);
            row[2 * w + x] = grey ? p.r : Shown(p.r, p.a, alpha);
        }
        fit->FoldRows(row.data(), 1, y);
    }
    fit->Finish();
    return raster;
}

// The picture's rows in `layout`, `pad` bytes past each row's samples.
std::vector<std::uint8_t> Rows(std::uint32_t w, std::uint32_t h, RowLayout layout,
                               std::size_t stride) {
    std::vector<std::uint8_t> rows(stride * h, 0x5A);
    for (std::uint32_t y = 0; y < h; ++y) {
        // A row starts at a multiple of stride, not where the last one ended, which leaves the
        // 0x5A filler between them. A stride shorter than the row's samples would make the last
        // row write past the buffer.
        std::uint8_t* out = &rows[y * stride];
        for (std::uint32_t x = 0; x < w; ++x) {
            const Pixel p = At(x, y);
            switch (layout) {
            case RowLayout::kGrey:
                *out++ = p.r;
                break;
            case RowLayout::kRgb:
                *out++ = p.r, *out++ = p.g, *out++ = p.b;
                break;
            case RowLayout::kBgr:
                *out++ = p.b, *out++ = p.g, *out++ = p.r;
                break;
            case RowLayout::kRgba:
                *out++ = p.r, *out++ = p.g, *out++ = p.b, *out++ = p.a;
                break;
            case RowLayout::kBgra:
                *out++ = p.b, *out++ = p.g, *out++ = p.r, *out++ = p.a;
                break;
            }
        }
    }
    return rows;
}

struct Case {
    std::uint32_t w, h;
    RowLayout layout;
};

class DecodedRowFitLayouts : public ::testing::TestWithParam<Case> {};

TEST_P(DecodedRowFitLayouts, FitsAsThePlanarFold) {
    const Case c = GetParam();
    // Three filler bytes follow each row: 37 RGB pixels take 111 bytes and the stride is 114, so a
    // fit that took the rows as packed would drift by three bytes a row.
    const std::size_t stride = std::size_t{c.w} * BytesPerPixel(c.layout) + 3;
    const std::vector<std::uint8_t> rows = Rows(c.w, c.h, c.layout, stride);
    std::vector<std::uint8_t> raster(kRasterBytes, 0xEE);
    auto fit = std::make_unique<DecodedRowFit>();
    ASSERT_EQ(fit->Begin(c.w, c.h, c.layout, raster.data()), DecodedRowFit::Start::kOk);
    // In uneven runs of rows, as decoders hand them over.
    for (std::uint32_t y = 0, run = 1; y < c.h; y += run, run = run % 7 + 3) {
        // The runs are 1, 4, 7, 3, 6 and 9 rows long at first; min cuts the last one to the rows
        // left, for a height of 23 from 9 to 2.
        fit->AddRows(&rows[y * stride], stride, std::min(run, c.h - y));
    }
    ASSERT_TRUE(fit->Finish());
    EXPECT_TRUE(raster == Expected(c.w, c.h, c.layout));
}

// The sizes are smaller than the screen, larger both ways, one column too wide, too tall and a
// single pixel; between them they use all five layouts.
INSTANTIATE_TEST_SUITE_P(
    Layouts, DecodedRowFitLayouts,
    ::testing::Values(Case{37, 23, RowLayout::kGrey}, Case{37, 23, RowLayout::kRgb},
                      Case{37, 23, RowLayout::kBgra}, Case{1003, 701, RowLayout::kRgba},
                      Case{1003, 701, RowLayout::kBgr}, Case{801, 3, RowLayout::kRgb},
                      Case{5, 900, RowLayout::kBgra}, Case{1, 1, RowLayout::kGrey}));

TEST(DecodedRowFit, TransparencyShowsBlackRoundedToNearest) {
    // One opaque-white column beside columns of falling alpha, in a picture the screen's
    // size, so each raster pixel is one picture pixel.
    std::vector<std::uint8_t> row(std::size_t{kScreenWidth} * 4);
    for (int x = 0; x < kScreenWidth; ++x) {
        row[x * 4 + 0] = 255;
        row[x * 4 + 1] = 100;
        row[x * 4 + 2] = 3;
        // Alpha falls from 255 in column 0 to 0 in column 255 and then starts again at 255.
        row[x * 4 + 3] = static_cast<std::uint8_t>(255 - x % 256);
    }
    std::vector<std::uint8_t> raster(kRasterBytes, 0xEE);
    auto fit = std::make_unique<DecodedRowFit>();
    ASSERT_EQ(fit->Begin(kScreenWidth, kScreenHeight, RowLayout::kRgba, raster.data()),
              DecodedRowFit::Start::kOk);
    for (int y = 0; y < kScreenHeight; ++y) {
        fit->AddRows(row.data(), row.size(), 1);
    }
    ASSERT_TRUE(fit->Finish());
    // All rows are alike, so row 100 stands for any. Raster pixels run blue, green, red, the
    // reverse of the input's colours.
    const std::uint8_t* px = &raster[kRasterRowBytes * 100];
    EXPECT_EQ((std::vector<int>{px[0], px[1], px[2]}), (std::vector<int>{3, 100, 255})); // opaque
    px += 3 * 128; // alpha 127: 100 x 127 / 255 = 49.8, 3 x 127 / 255 = 1.49
    EXPECT_EQ((std::vector<int>{px[0], px[1], px[2]}), (std::vector<int>{1, 50, 127}));
    px = &raster[kRasterRowBytes * 100 + 3 * 255]; // alpha 0
    EXPECT_EQ((std::vector<int>{px[0], px[1], px[2]}), (std::vector<int>{0, 0, 0}));
}

TEST(DecodedRowFit, RefusesZeroAndOversizedPicturesAndMissingRows) {
    std::vector<std::uint8_t> raster(kRasterBytes);
    auto fit = std::make_unique<DecodedRowFit>();
    EXPECT_EQ(fit->Begin(0, 10, RowLayout::kRgb, raster.data()), DecodedRowFit::Start::kZeroSize);
    EXPECT_EQ(fit->Begin(65536, 1, RowLayout::kRgb, raster.data()), DecodedRowFit::Start::kTooLarge);
    // 16384 x 8192 is 134217728 pixels, exactly 2 to the 27th, and is allowed below; one more row
    // is refused here though both sides are under 65536.
    EXPECT_EQ(fit->Begin(16384, 8193, RowLayout::kRgb, raster.data()),
              DecodedRowFit::Start::kTooLarge);
    EXPECT_TRUE(DecodedRowFit::SizeAllowed(12000, 9000));
    EXPECT_TRUE(DecodedRowFit::SizeAllowed(16384, 8192));
    EXPECT_TRUE(DecodedRowFit::SizeAllowed(65535, 2048));

    // The same object is begun again after three refusals, so a refused Begin must leave it
    // usable.
    ASSERT_EQ(fit->Begin(40, 30, RowLayout::kGrey, raster.data()), DecodedRowFit::Start::kOk);
    const std::vector<std::uint8_t> rows(40 * 29, 200);
    fit->AddRows(rows.data(), 40, 29);
    EXPECT_FALSE(fit->Finish()) << "one row short";
}

} // namespace
} // namespace glintwell::test
