// Inverse transform and colour conversion: each coefficient block is dequantised,
// brought into natural order and inverse-transformed (the Chen-Wang fast integer IDCT
// with its short paths and its clamping to -255..255), laid out in its component's
// plane, and the planes are converted into blue, green, red pixels in the working rows.
//
// The transform's 32-bit arithmetic wraps as two's complement: it is done on unsigned
// numbers, and converted to signed only where a right shift needs the sign.

#include <algorithm>
#include <cstring>

#include "CPictureConverter.h"

namespace glintwell {
namespace {

using U32 = std::uint32_t;

inline std::int32_t S(U32 v) { return static_cast<std::int32_t>(v); }

// For each natural position (row x 8 + column), the zig-zag index of that position.
constexpr std::uint8_t kZigZagIndex[64] = {
    0,  1,  5,  6,  14, 15, 27, 28, 2,  4,  7,  13, 16, 26, 29, 42,
    3,  8,  12, 17, 25, 30, 41, 43, 9,  11, 18, 24, 31, 40, 44, 53,
    10, 19, 23, 32, 39, 45, 52, 54, 20, 22, 33, 38, 46, 51, 55, 60,
    21, 34, 37, 47, 50, 56, 59, 61, 35, 36, 48, 49, 57, 58, 62, 63,
};

inline std::int32_t ClampSample(std::int32_t v) { return std::clamp(v, -255, 255); }

inline std::uint8_t ClampByte(std::int32_t v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

void RowPass(std::int32_t* x) {
    if ((x[1] | x[2] | x[3] | x[5] | x[6] | x[7]) == 0 && (U32(x[4]) << 11) == 0) {
        const std::int32_t v = S(U32(x[0]) * 8);
        for (int i = 0; i < 8; ++i) {
            x[i] = v;
        }
        return;
    }
    const U32 x0 = U32(x[0]), x1 = U32(x[1]), x2 = U32(x[2]), x3 = U32(x[3]);
    const U32 x4 = U32(x[4]), x5 = U32(x[5]), x6 = U32(x[6]), x7 = U32(x[7]);
    const U32 a0 = x0 * 2048 + 128;
    const U32 a1 = x4 * 2048;
    U32 t = 565 * (x1 + x7);
    const U32 p4 = t + 2276 * x1;
    const U32 p5 = t - 3406 * x7;
    t = 2408 * (x5 + x3);
    const U32 p6 = t - 799 * x5;
    const U32 p7 = t - 4017 * x3;
    const U32 s8 = a0 + a1;
    const U32 s0 = a0 - a1;
    t = 1108 * (x2 + x6);
    const U32 s2 = t - 3784 * x6;
    const U32 s3 = t + 1568 * x2;
    const U32 s1 = p4 + p6;
    const U32 s4 = p4 - p6;
    const U32 s6 = p5 + p7;
    const U32 s5 = p5 - p7;
    const U32 m7 = s8 + s3;
    const U32 m8 = s8 - s3;
    const U32 m3 = s0 + s2;
    const U32 m0 = s0 - s2;
    const U32 m2 = U32(S(181 * (s4 + s5) + 128) >> 8);
    const U32 m4 = U32(S(181 * (s4 - s5) + 128) >> 8);
    x[0] = S(m7 + s1) >> 8;
    x[1] = S(m3 + m2) >> 8;
    x[2] = S(m0 + m4) >> 8;
    x[3] = S(m8 + s6) >> 8;
    x[4] = S(m8 - s6) >> 8;
    x[5] = S(m0 - m4) >> 8;
    x[6] = S(m3 - m2) >> 8;
    x[7] = S(m7 - s1) >> 8;
}

// One column of the row-transformed block (stride 8).
void ColumnPass(std::int32_t* y) {
    if ((y[8] | y[16] | y[24] | y[40] | y[48] | y[56]) == 0 && (U32(y[32]) << 8) == 0) {
        const std::int32_t v = ClampSample(S(U32(y[0]) + 32) >> 6);
        for (int i = 0; i < 8; ++i) {
            y[8 * i] = v;
        }
        return;
    }
    const U32 y0 = U32(y[0]), y1 = U32(y[8]), y2 = U32(y[16]), y3 = U32(y[24]);
    const U32 y4 = U32(y[32]), y5 = U32(y[40]), y6 = U32(y[48]), y7 = U32(y[56]);
    const U32 a0 = y0 * 256 + 8192;
    const U32 a1 = y4 * 256;
    U32 t = 565 * (y1 + y7) + 4;
    const U32 p4 = U32(S(t + 2276 * y1) >> 3);
    const U32 p5 = U32(S(t - 3406 * y7) >> 3);
    t = 2408 * (y5 + y3) + 4;
    const U32 p6 = U32(S(t - 799 * y5) >> 3);
    const U32 p7 = U32(S(t - 4017 * y3) >> 3);
    const U32 s8 = a0 + a1;
    const U32 s0 = a0 - a1;
    t = 1108 * (y2 + y6) + 4;
    const U32 s2 = U32(S(t - 3784 * y6) >> 3);
    const U32 s3 = U32(S(t + 1568 * y2) >> 3);
    const U32 s1 = p4 + p6;
    const U32 s4 = p4 - p6;
    const U32 s6 = p5 + p7;
    const U32 s5 = p5 - p7;
    const U32 m7 = s8 + s3;
    const U32 m8 = s8 - s3;
    const U32 m3 = s0 + s2;
    const U32 m0 = s0 - s2;
    const U32 m2 = U32(S(181 * (s4 + s5) + 128) >> 8);
    const U32 m4 = U32(S(181 * (s4 - s5) + 128) >> 8);
    y[0] = ClampSample(S(m7 + s1) >> 14);
    y[8] = ClampSample(S(m3 + m2) >> 14);
    y[16] = ClampSample(S(m0 + m4) >> 14);
    y[24] = ClampSample(S(m8 + s6) >> 14);
    y[32] = ClampSample(S(m8 - s6) >> 14);
    y[40] = ClampSample(S(m0 - m4) >> 14);
    y[48] = ClampSample(S(m3 - m2) >> 14);
    y[56] = ClampSample(S(m7 - s1) >> 14);
}

} // namespace

void CPictureConverter::BuildClampTable() {
    for (int i = 0; i < 1024; ++i) {
        clamp_table[i] = ClampSample(i - 512);
    }
}

// Block `block` of mcu_coef into the same block of mcu_samples, with component
// `component`'s quantisation table and level shift (128 for luma, 0 for chroma).
void CPictureConverter::TransformBlock(int block, int component) {
    const std::int16_t* q = comp_quant[component];
    const std::int16_t* coef = mcu_coef[block];
    std::int32_t* out = mcu_samples[block];
    const std::int32_t shift = component == 0 ? 128 : 0;
    if (mcu_last[block] == 0) {
        // Only a DC coefficient: every row and then every column takes its short path.
        const std::int32_t row = S(U32(std::int32_t{q[0]} * coef[0]) * 8);
        const std::int32_t v = ClampSample(S(U32(row) + 32) >> 6) + shift;
        for (int n = 0; n < 64; ++n) {
            out[n] = v;
        }
        return;
    }
    for (int n = 0; n < 64; ++n) {
        const int z = kZigZagIndex[n];
        out[n] = std::int32_t{q[z]} * coef[z];
    }
    for (int r = 0; r < 8; ++r) {
        RowPass(out + 8 * r);
    }
    for (int c = 0; c < 8; ++c) {
        ColumnPass(out + c);
    }
    for (int n = 0; n < 64; ++n) {
        out[n] += shift;
    }
}

void CPictureConverter::ReconstructComponent(int component) {
    int first = 0;
    for (int c = 0; c < component; ++c) {
        first += mcu_blocks[c];
    }
    for (int b = 0; b < mcu_blocks[component]; ++b) {
        TransformBlock(first + b, component);
    }
}

void CPictureConverter::PlaceComponent(int component) {
    int first = 0;
    for (int c = 0; c < component; ++c) {
        first += mcu_blocks[c];
    }
    const int stride = h_factor[0] * 8;
    std::int32_t* dest = plane[component];
    for (int v = 0; v < v_factor[component]; ++v) {
        for (int h = 0; h < h_factor[component]; ++h) {
            const std::int32_t* src = mcu_samples[first + v * h_factor[component] + h];
            for (int r = 0; r < 8; ++r) {
                std::memcpy(dest + (v * 8 + r) * stride + h * 8, src + r * 8,
                            8 * sizeof(std::int32_t));
            }
        }
    }
}

// The MCU at column mcu_x of the current MCU row into work_rows; chroma samples are
// repeated over the luma samples they cover. The part of the MCU beyond the picture's
// right or bottom edge is not written.
void CPictureConverter::ColourConvertMcu() {
    const std::uint32_t stride = h_factor[0] * 8u;
    const std::uint32_t rows = std::min<std::uint32_t>(v_factor[0] * 8u, height - rows_done);
    const std::uint32_t cols = std::min<std::uint32_t>(stride, width - mcu_x);
    for (std::uint32_t i = 0; i < rows; ++i) {
        std::uint8_t* out = work_rows + std::size_t{i} * work_stride + std::size_t{mcu_x} * 3;
        const std::int32_t* y = plane[0] + i * stride;
        const std::int32_t* cb = plane[1] + (i / v_ratio[1]) * stride;
        const std::int32_t* cr = plane[2] + (i / v_ratio[2]) * stride;
        for (std::uint32_t j = 0; j < cols; ++j) {
            const std::int32_t Y = 256 * y[j];
            const std::int32_t Cb = cb[j / h_ratio[1]];
            const std::int32_t Cr = cr[j / h_ratio[2]];
            out[3 * j + 0] = ClampByte((Y + 411 * Cb - 29 * Cr) >> 8);
            out[3 * j + 1] = ClampByte((Y - 159 * Cb - 220 * Cr) >> 8);
            out[3 * j + 2] = ClampByte((Y + 18 * Cb + 367 * Cr) >> 8);
        }
    }
}

} // namespace glintwell
