#pragma once

// The converter's per-pixel and per-block loops. Each exists in a plain build and, on
// x86-64 processors that have AVX2, in a build for those; the choice is made once, at
// the first call, and both give exactly the same results. GLINTWELL_NO_AVX2=1 in the
// environment forces the plain build.

#include <cstddef>
#include <cstdint>

namespace glintwell::kernels {

// True when the AVX2 build is in use: the processor has AVX2 and the environment
// variable GLINTWELL_NO_AVX2 is unset, empty or "0" (read once, at the first call).
bool UsingAvx2();

// Inverse transform of `count` blocks: coefficients and quantisation table both with
// the coefficient of row r, column c at c x 8 + r (`last[b]` is 0 when only the DC may be
// non-zero). The samples, plus `shift`, go to an area of `across` blocks side by side,
// rows `stride` samples apart: block b at block row b / across, block column b % across.
void TransformBlocks(const std::int16_t (*coef)[64], const std::uint8_t* last, int count,
                     const std::int16_t* quant, int shift, std::int16_t* out, int stride,
                     int across);

// Colour conversion of one MCU into planar rows of `out` (blue, then green, then red,
// `channel` bytes apart; rows `stride` bytes apart): `rows` x `cols` pixels from planes
// whose rows are `plane_width` samples wide, chroma repeated by the given ratios.
// A greyscale picture gives blue, green and red equal to its luma clamped to 0..255.
struct McuColour {
    const std::int16_t* y;
    const std::int16_t* cb;
    const std::int16_t* cr;
    int plane_width;
    int rows, cols;
    int h_ratio1, v_ratio1, h_ratio2, v_ratio2;
    bool grey;
    std::uint8_t* out;
    std::size_t stride;
    std::size_t channel;
};
void ColourConvert(const McuColour& m);

// sums[x] = the sum of byte x of `count` rows `stride` bytes apart, for x < `length`.
void SumRows(const std::uint8_t* rows, std::size_t stride, std::uint32_t count,
             std::uint32_t length, std::uint16_t* sums);

// One raster row from 800 accumulators (sums of blue, green, red and a count, a count
// of 0 taken as 1): each sum divided by its count, truncating.
void DivideRow(const std::uint32_t (*accum)[4], int columns, std::uint8_t* out);

} // namespace glintwell::kernels
