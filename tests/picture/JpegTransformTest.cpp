/*
 * Checks the inverse transform kernel and the colour conversion against values worked out by hand
 * and, for random blocks, against LiteralTransform. TransformTest stores each coefficient twice,
 * in the kernel's block layout and in zig-zag order, so that kernel and reference work on the same
 * input. ColourTest needs Layout first, because it sets the factors and sizes the rows that
 * Convert writes and Pixel reads.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <vector>

#include "JpegTransform.h"
#include "McuBuffers.h"
#include "LiteralModel.h"
#include "PictureKernels.h"

namespace glintwell::test {
namespace {

class TransformTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int c = 0; c < 3; ++c) {
            // All three components share table 0, so a test that changes this one table changes it
            // for whichever component it transforms.
            frame.comp_quant[c] = quant.table[0];
        }
    }
    void FlatQuant(int value) {
        for (auto& q : quant.table[0]) {
            q = static_cast<std::int16_t>(value);
        }
    }
    // Transforms block 0 with the given coefficients (zig-zag index, value).
    const std::int16_t* Transform(std::vector<std::pair<int, int>> coefs, int component = 0) {
        // Both copies are cleared, so that coefficients of an earlier call do not leak into this
        // block. The result is a pointer to samples, which the next call overwrites.
        std::fill(std::begin(zigzag), std::end(zigzag), std::int16_t{0});
        std::fill(std::begin(mcu.coef[0]), std::end(mcu.coef[0]), std::int16_t{0});
        std::uint8_t last = 0;
        for (auto [k, v] : coefs) {
            zigzag[k] = static_cast<std::int16_t>(v);
            mcu.coef[0][kBlockPosition[k]] = static_cast<std::int16_t>(v);
            // last is the highest zig-zag index given a non-zero value, and 0 for an empty block.
            // If a later entry sets the same index back to zero, last stays where it was and is
            // then only an upper bound.
            if (v != 0 && k > last) {
                last = static_cast<std::uint8_t>(k);
            }
        }
        mcu.last[0] = last;
        // Rebuilt on every call because the tests change quant.table between calls and the kernel
        // reads the table derived from it.
        quant.BuildComponentTables(frame);
        kernels::TransformBlocks(&mcu.coef[0], &mcu.last[0], 1, quant.by_component[component],
                                 component == 0 ? 128 : 0, samples, 8, 1);
        return samples;
    }

    std::int16_t zigzag[64] = {};  // the last block's coefficients in zig-zag order
    std::int16_t samples[64] = {}; // the last block's samples in natural order

    FrameHeader frame;
    QuantTables quant;
    McuBlocks mcu;
};

TEST_F(TransformTest, FlatBlocks) {
    struct Case {
        int dc, component, sample;
    };
    // DC 10 times 16 is 160, an eighth of that is 20, and component 0 adds 128 to give 148. DC 200
    // gives 400, is clamped to 255 and then shifted to 383. Chroma gets no shift, so -200 ends at
    // -255.
    const Case cases[] = {
        {10, 0, 148},  {-64, 0, 0},
        {100, 0, 328}, {200, 0, 383}, // the transform clamps to 255, the level shift comes after
        {10, 1, 20},   {-200, 2, -255},
    };
    FlatQuant(16);
    for (const Case& c : cases) {
        const std::int16_t* s = Transform({{0, c.dc}}, c.component);
        for (int n = 0; n < 64; ++n) {
            ASSERT_EQ(s[n], c.sample) << "DC " << c.dc << " sample " << n;
        }
    }
}

TEST_F(TransformTest, FirstRowAndColumnFrequencies) {
    FlatQuant(16);
    // Coefficient 1 (row 0, column 1): every row the same ramp.
    const std::int16_t* s = Transform({{0, 10}, {1, -3}});
    // The values lie evenly about 148, the level of DC 10 alone: the ends are 8 below and 8 above.
    // The negative coefficient makes the ramp rise from left to right.
    const int row[8] = {140, 141, 143, 146, 150, 153, 155, 156};
    for (int n = 0; n < 64; ++n) {
        EXPECT_EQ(s[n], row[n % 8]) << n;
    }
    // Coefficient 2 (row 1, column 0): every column the same ramp.
    s = Transform({{0, 10}, {2, 5}});
    const int column[8] = {162, 160, 156, 151, 145, 140, 136, 134};
    for (int n = 0; n < 64; ++n) {
        EXPECT_EQ(s[n], column[n / 8]) << n;
    }
}

TEST_F(TransformTest, ArithmeticWrapsAt32Bits) {
    // Coefficient 14 sits at row 0, column 4: 64 x -32768 x 2048 is 0 in 32 bits, so the
    // row takes its short path and the block stays flat.
    FlatQuant(64);
    const std::int16_t* s = Transform({{14, -32768}});
    for (int n = 0; n < 64; ++n) {
        EXPECT_EQ(s[n], 128) << n;
    }
}

TEST_F(TransformTest, MatchesTheRulesOnRandomAndExtremeBlocks) {
    // The fixed seed makes a failing iteration repeatable.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> any(-32768, 32767), small(-40, 40), pick(0, 9);
    const int extremes[] = {-32768, 32767, -1, 1, 0, 16384, -16385};
    for (int iter = 0; iter < 3000; ++iter) {
        for (auto& q : quant.table[0]) {
            // About one entry in five is 255, the largest 8-bit value. The others lie between 1
            // and 100.
            q = static_cast<std::int16_t>(pick(rng) < 2 ? 255 : 1 + pick(rng) * 11);
        }
        std::vector<std::pair<int, int>> coefs;
        // Between 0 and 27 coefficients, so blocks without any occur too. An index may be drawn
        // twice; the later value then replaces the earlier one in both copies.
        const int count = pick(rng) * 3;
        for (int i = 0; i < count; ++i) {
            // Half of the draws stay within the first ten indices, which gives many blocks whose
            // last coefficient comes early. The rest range over the whole block.
            const int k =
                pick(rng) < 5 ? pick(rng) : std::uniform_int_distribution<int>(0, 63)(rng);
            const int mode = pick(rng);
            coefs.push_back({k, mode < 5   ? small(rng)
                                : mode < 8 ? any(rng)
                                           : extremes[pick(rng) % 7]});
        }
        const int component = iter % 3;
        const std::int16_t* s = Transform(coefs, component);
        std::int32_t expected[64];
        LiteralTransform(zigzag, quant.table[0], component, expected);
        for (int n = 0; n < 64; ++n) {
            ASSERT_EQ(s[n], expected[n]) << "iteration " << iter << " sample " << n;
        }
    }
}

// One MCU of 1 x 1 blocks (or the given luma factors) converted into 8-pixel-wide rows.
class ColourTest : public ::testing::Test {
protected:
    void Layout(int h0, int v0, int hc, int vc) {
        frame.h_factor[0] = static_cast<std::uint16_t>(h0);
        frame.v_factor[0] = static_cast<std::uint16_t>(v0);
        for (int c = 1; c < 3; ++c) {
            frame.h_factor[c] = static_cast<std::uint16_t>(hc);
            frame.v_factor[c] = static_cast<std::uint16_t>(vc);
            frame.h_ratio[c] = static_cast<std::uint16_t>(h0 / hc);
            frame.v_ratio[c] = static_cast<std::uint16_t>(v0 / vc);
        }
        // The picture is exactly one MCU. A test may make it smaller afterwards, but the row
        // stride stays at the size set here.
        frame.width = 8u * h0;
        frame.height = 8u * v0;
        row.work_stride = frame.width * 3;
        rows.assign(std::size_t{row.work_stride} * frame.height, 0);
        // Taken after assign, which may move the storage.
        row.work_rows = rows.data();
    }
    // Rows hold the blue bytes, then the green, then the red.
    std::array<int, 3> Pixel(int x, int y) const {
        const std::uint8_t* p = rows.data() + y * row.work_stride + x;
        return {p[0], p[frame.width], p[2 * frame.width]};
    }

    // Converts the MCU in `planes` into `rows`.
    void Convert() { ColourConvertMcu(frame, planes.plane[0], planes.plane[1], planes.plane[2], row); }

    FrameHeader frame;
    McuPlanes planes;
    McuRowAssembly row;
    std::vector<std::uint8_t> rows;
};

TEST_F(ColourTest, ConvertsWithTheSixFactors) {
    struct Case {
        int y, cb, cr;
        std::array<int, 3> bgr;
    };
    // For Y 100, Cb 50, Cr -30 blue is (25600 + 20550 + 870) / 256 = 183.67, written as 183:
    // fractions are dropped, not rounded. Results outside 0 to 255 are clamped.
    const Case cases[] = {
        {128, 0, 0, {128, 128, 128}}, {-127, 0, 0, {0, 0, 0}},       {383, 0, 0, {255, 255, 255}},
        {76, -43, 127, {0, 0, 255}},  {100, 50, -30, {183, 94, 60}}, {60, 30, 10, {107, 32, 76}},
        {0, 255, 255, {255, 0, 255}},
    };
    Layout(1, 1, 1, 1);
    for (const Case& c : cases) {
        std::fill(std::begin(planes.plane[0]), std::end(planes.plane[0]), c.y);
        std::fill(std::begin(planes.plane[1]), std::end(planes.plane[1]), c.cb);
        std::fill(std::begin(planes.plane[2]), std::end(planes.plane[2]), c.cr);
        Convert();
        EXPECT_EQ(Pixel(5, 6), c.bgr) << c.y << " " << c.cb << " " << c.cr;
    }
}

TEST_F(ColourTest, RepeatsEachChromaSampleOverTheLumaItCovers) {
    Layout(2, 2, 1, 1);
    for (int n = 0; n < 256; ++n) {
        planes.plane[0][n] = 128;
        // Chroma planes use the luma's row length of 16 even though only their first 8 columns and
        // rows count here. This one sample covers luma columns 6 and 7 in rows 10 and 11, and
        // raises blue from 128 to 288, clamped to 255.
        planes.plane[1][n] = n % 16 == 3 && n / 16 == 5 ? 100 : 0; // chroma at (row 5, column 3)
        planes.plane[2][n] = 0;
    }
    Convert();
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool covered = y / 2 == 5 && x / 2 == 3;
            EXPECT_EQ(Pixel(x, y)[0], covered ? 255 : 128) << x << "," << y;
        }
    }
}

TEST_F(ColourTest, WritesOnlyThePartInsideThePicture) {
    Layout(2, 1, 1, 1);
    // Made smaller after Layout, so the buffer still has room for the whole MCU, 8 rows of 48
    // bytes, and writes outside the picture can be seen.
    frame.width = 13;
    frame.height = 5;
    std::fill(std::begin(planes.plane[0]), std::end(planes.plane[0]), 200);
    // 7 differs from the grey value 200, so a byte that was written by mistake stands out.
    std::fill(rows.begin(), rows.end(), 7);
    Convert();
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 48; ++x) {
            // Three channels of 13 bytes, then the rest of the row untouched.
            EXPECT_EQ(rows[y * row.work_stride + x], y < 5 && x < 39 ? 200 : 7)
                << x << "," << y;
        }
    }
}

} // namespace
} // namespace glintwell::test
