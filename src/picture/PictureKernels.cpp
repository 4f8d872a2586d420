#include "PictureKernels.h"

#include <cstdlib>
#include <cstring>
#include <utility>

// The loops are written so that compilers turn them into vector code; the same source is
// compiled twice on x86-64 (plain, and with AVX2 enabled) and the AVX2 build is used when
// the processor has it.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define GW_TWO_BUILDS 1
#define GW_INLINE inline __attribute__((always_inline))
#define GW_AVX2 __attribute__((target("avx2")))
#else
#define GW_TWO_BUILDS 0
#define GW_INLINE inline
#endif

#if defined(__GNUC__) && !defined(__clang__)
// The vector helpers are always inlined; their by-value vector ABI never shows.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#if defined(__GNUC__) || defined(__clang__)
#define GW_RESTRICT __restrict
#else
#define GW_RESTRICT
#endif

namespace glintwell::kernels {
namespace {

using U32 = std::uint32_t;

// The inverse transform's factors: 2048 x sqrt(2) x cos(k x pi / 16) rounded, for k = 1,
// 2, 3, 5, 6, 7, used as Wk and as the sums and differences that the fast transform
// factors out (W1 - W7 = 2276, W1 + W7 = 3406, W3 - W5 = 799, W3 + W5 = 4017, W2 + W6 =
// 3784, W2 - W6 = 1568); and 256 / sqrt(2) rounded, for the butterflies of the odd part.
constexpr U32 kW1 = 2841;
constexpr U32 kW2 = 2676;
constexpr U32 kW3 = 2408;
constexpr U32 kW5 = 1609;
constexpr U32 kW6 = 1108;
constexpr U32 kW7 = 565;
constexpr U32 kHalfRoot2 = 181;

// The chroma parts of blue, green and red in 1/256 units (blue = Y + (411 Cb - 29 Cr) /
// 256 and so on), for one sample (T a 32-bit integer) or a vector of them.
template <typename T> struct ChromaPart { T b, g, r; };
template <typename T> GW_INLINE ChromaPart<T> ChromaOf(T cb, T cr) {
    return {411 * cb - 29 * cr, -159 * cb - 220 * cr, 18 * cb + 367 * cr};
}

GW_INLINE std::int32_t S(U32 v) {
    return static_cast<std::int32_t>(v);
}

GW_INLINE std::int32_t ClampSample(std::int32_t v) {
    return v < -255 ? -255 : v > 255 ? 255 : v;
}

GW_INLINE std::uint8_t ClampByte(std::int32_t v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Row pass of the Chen-Wang inverse transform over all eight rows at once, in 32-bit
// arithmetic that wraps; each row takes its short path on its own.
[[maybe_unused]] GW_INLINE void RowPass(std::int32_t* t) {
    for (int r = 0; r < 8; ++r) {
        std::int32_t* x = t + 8 * r;
        const U32 x0 = U32(x[0]), x1 = U32(x[1]), x2 = U32(x[2]), x3 = U32(x[3]);
        const U32 x4 = U32(x[4]), x5 = U32(x[5]), x6 = U32(x[6]), x7 = U32(x[7]);
        const bool flat = ((x1 | x2 | x3 | x5 | x6 | x7) | (x4 << 11)) == 0;
        const std::int32_t f = S(x0 * 8);
        const U32 a0 = x0 * 2048 + 128;
        const U32 a1 = x4 * 2048;
        U32 u = kW7 * (x1 + x7);
        const U32 p4 = u + (kW1 - kW7) * x1;
        const U32 p5 = u - (kW1 + kW7) * x7;
        u = kW3 * (x5 + x3);
        const U32 p6 = u - (kW3 - kW5) * x5;
        const U32 p7 = u - (kW3 + kW5) * x3;
        const U32 s8 = a0 + a1;
        const U32 s0 = a0 - a1;
        u = kW6 * (x2 + x6);
        const U32 s2 = u - (kW2 + kW6) * x6;
        const U32 s3 = u + (kW2 - kW6) * x2;
        const U32 s1 = p4 + p6;
        const U32 s4 = p4 - p6;
        const U32 s6 = p5 + p7;
        const U32 s5 = p5 - p7;
        const U32 m7 = s8 + s3;
        const U32 m8 = s8 - s3;
        const U32 m3 = s0 + s2;
        const U32 m0 = s0 - s2;
        const U32 m2 = U32(S(kHalfRoot2 * (s4 + s5) + 128) >> 8);
        const U32 m4 = U32(S(kHalfRoot2 * (s4 - s5) + 128) >> 8);
        x[0] = flat ? f : S(m7 + s1) >> 8;
        x[1] = flat ? f : S(m3 + m2) >> 8;
        x[2] = flat ? f : S(m0 + m4) >> 8;
        x[3] = flat ? f : S(m8 + s6) >> 8;
        x[4] = flat ? f : S(m8 - s6) >> 8;
        x[5] = flat ? f : S(m0 - m4) >> 8;
        x[6] = flat ? f : S(m3 - m2) >> 8;
        x[7] = flat ? f : S(m7 - s1) >> 8;
    }
}

// Column pass over all eight columns at once (each column's short path chosen on its own).
[[maybe_unused]] GW_INLINE void ColumnPass(const std::int32_t* t, int shift, std::int16_t* out) {
    for (int c = 0; c < 8; ++c) {
        const U32 y0 = U32(t[c]), y1 = U32(t[8 + c]), y2 = U32(t[16 + c]), y3 = U32(t[24 + c]);
        const U32 y4 = U32(t[32 + c]), y5 = U32(t[40 + c]), y6 = U32(t[48 + c]),
                  y7 = U32(t[56 + c]);
        const bool flat = ((y1 | y2 | y3 | y5 | y6 | y7) | (y4 << 8)) == 0;
        const std::int32_t f = ClampSample(S(y0 + 32) >> 6);
        const U32 a0 = y0 * 256 + 8192;
        const U32 a1 = y4 * 256;
        U32 u = kW7 * (y1 + y7) + 4;
        const U32 p4 = U32(S(u + (kW1 - kW7) * y1) >> 3);
        const U32 p5 = U32(S(u - (kW1 + kW7) * y7) >> 3);
        u = kW3 * (y5 + y3) + 4;
        const U32 p6 = U32(S(u - (kW3 - kW5) * y5) >> 3);
        const U32 p7 = U32(S(u - (kW3 + kW5) * y3) >> 3);
        const U32 s8 = a0 + a1;
        const U32 s0 = a0 - a1;
        u = kW6 * (y2 + y6) + 4;
        const U32 s2 = U32(S(u - (kW2 + kW6) * y6) >> 3);
        const U32 s3 = U32(S(u + (kW2 - kW6) * y2) >> 3);
        const U32 s1 = p4 + p6;
        const U32 s4 = p4 - p6;
        const U32 s6 = p5 + p7;
        const U32 s5 = p5 - p7;
        const U32 m7 = s8 + s3;
        const U32 m8 = s8 - s3;
        const U32 m3 = s0 + s2;
        const U32 m0 = s0 - s2;
        const U32 m2 = U32(S(kHalfRoot2 * (s4 + s5) + 128) >> 8);
        const U32 m4 = U32(S(kHalfRoot2 * (s4 - s5) + 128) >> 8);
        const std::int32_t o[8] = {
            ClampSample(S(m7 + s1) >> 14), ClampSample(S(m3 + m2) >> 14),
            ClampSample(S(m0 + m4) >> 14), ClampSample(S(m8 + s6) >> 14),
            ClampSample(S(m8 - s6) >> 14), ClampSample(S(m0 - m4) >> 14),
            ClampSample(S(m3 - m2) >> 14), ClampSample(S(m7 - s1) >> 14),
        };
        for (int r = 0; r < 8; ++r) {
            out[8 * r + c] = static_cast<std::int16_t>((flat ? f : o[r]) + shift);
        }
    }
}

#if defined(__GNUC__) || defined(__clang__)
// Eight 32-bit lanes: the transform computed on eight rows, then eight columns, at once.
typedef std::uint32_t V8u __attribute__((vector_size(32)));
typedef std::int32_t V8s __attribute__((vector_size(32)));
typedef std::int16_t V8h __attribute__((vector_size(16)));

#if defined(__clang__)
#define GW_SHUFFLE(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define GW_SHUFFLE(a, b, ...) __builtin_shuffle(a, b, V8u{__VA_ARGS__})
#endif

GW_INLINE V8u Sar(V8u v, int n) {
    return reinterpret_cast<V8u>(reinterpret_cast<V8s>(v) >> n);
}
GW_INLINE V8u Select(V8s mask, V8u a, V8u b) {
    return mask ? a : b;
}
GW_INLINE V8s IsZero(V8u v) {
    return v == 0;
}
GW_INLINE V8u Splat(std::uint32_t v) {
    return V8u{v, v, v, v, v, v, v, v};
}
GW_INLINE V8u ClampSampleV(V8u v) {
    V8s s = reinterpret_cast<V8s>(v);
    const V8s lo = V8s{} - 255;
    const V8s hi = V8s{} + 255;
    s = s < lo ? lo : s;
    s = s > hi ? hi : s;
    return reinterpret_cast<V8u>(s);
}

// in[i][j] to out[j][i].
GW_INLINE void Transpose(const V8u* in, V8u* out) {
    V8u a[8], b[8];
    for (int i = 0; i < 8; i += 2) {
        a[i] = GW_SHUFFLE(in[i], in[i + 1], 0, 8, 2, 10, 4, 12, 6, 14);
        a[i + 1] = GW_SHUFFLE(in[i], in[i + 1], 1, 9, 3, 11, 5, 13, 7, 15);
    }
    for (int i = 0; i < 8; i += 4) {
        b[i] = GW_SHUFFLE(a[i], a[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        b[i + 2] = GW_SHUFFLE(a[i], a[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        b[i + 1] = GW_SHUFFLE(a[i + 1], a[i + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        b[i + 3] = GW_SHUFFLE(a[i + 1], a[i + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (int j = 0; j < 4; ++j) {
        out[j] = GW_SHUFFLE(b[j], b[j + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        out[j + 4] = GW_SHUFFLE(b[j], b[j + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// x[k] holds element k of eight rows (lane r: row r). The row pass, each lane taking its
// own short path; the result in the same form.
GW_INLINE void RowPassV(const V8u* x, V8u* o) {
    const V8s flat = IsZero(x[1] | x[2] | x[3] | x[5] | x[6] | x[7] | (x[4] << 11));
    const V8u f = x[0] * 8;
    const V8u a0 = x[0] * 2048 + 128;
    const V8u a1 = x[4] * 2048;
    V8u u = kW7 * (x[1] + x[7]);
    const V8u p4 = u + (kW1 - kW7) * x[1];
    const V8u p5 = u - (kW1 + kW7) * x[7];
    u = kW3 * (x[5] + x[3]);
    const V8u p6 = u - (kW3 - kW5) * x[5];
    const V8u p7 = u - (kW3 + kW5) * x[3];
    const V8u s8 = a0 + a1;
    const V8u s0 = a0 - a1;
    u = kW6 * (x[2] + x[6]);
    const V8u s2 = u - (kW2 + kW6) * x[6];
    const V8u s3 = u + (kW2 - kW6) * x[2];
    const V8u s1 = p4 + p6;
    const V8u s4 = p4 - p6;
    const V8u s6 = p5 + p7;
    const V8u s5 = p5 - p7;
    const V8u m7 = s8 + s3;
    const V8u m8 = s8 - s3;
    const V8u m3 = s0 + s2;
    const V8u m0 = s0 - s2;
    const V8u m2 = Sar(kHalfRoot2 * (s4 + s5) + 128, 8);
    const V8u m4 = Sar(kHalfRoot2 * (s4 - s5) + 128, 8);
    o[0] = Select(flat, f, Sar(m7 + s1, 8));
    o[1] = Select(flat, f, Sar(m3 + m2, 8));
    o[2] = Select(flat, f, Sar(m0 + m4, 8));
    o[3] = Select(flat, f, Sar(m8 + s6, 8));
    o[4] = Select(flat, f, Sar(m8 - s6, 8));
    o[5] = Select(flat, f, Sar(m0 - m4, 8));
    o[6] = Select(flat, f, Sar(m3 - m2, 8));
    o[7] = Select(flat, f, Sar(m7 - s1, 8));
}

// y[r] holds row r of eight columns (lane c: column c). The column pass with clamping.
GW_INLINE void ColumnPassV(const V8u* y, V8u* o) {
    const V8s flat = IsZero(y[1] | y[2] | y[3] | y[5] | y[6] | y[7] | (y[4] << 8));
    const V8u f = ClampSampleV(Sar(y[0] + 32, 6));
    const V8u a0 = y[0] * 256 + 8192;
    const V8u a1 = y[4] * 256;
    V8u u = kW7 * (y[1] + y[7]) + 4;
    const V8u p4 = Sar(u + (kW1 - kW7) * y[1], 3);
    const V8u p5 = Sar(u - (kW1 + kW7) * y[7], 3);
    u = kW3 * (y[5] + y[3]) + 4;
    const V8u p6 = Sar(u - (kW3 - kW5) * y[5], 3);
    const V8u p7 = Sar(u - (kW3 + kW5) * y[3], 3);
    const V8u s8 = a0 + a1;
    const V8u s0 = a0 - a1;
    u = kW6 * (y[2] + y[6]) + 4;
    const V8u s2 = Sar(u - (kW2 + kW6) * y[6], 3);
    const V8u s3 = Sar(u + (kW2 - kW6) * y[2], 3);
    const V8u s1 = p4 + p6;
    const V8u s4 = p4 - p6;
    const V8u s6 = p5 + p7;
    const V8u s5 = p5 - p7;
    const V8u m7 = s8 + s3;
    const V8u m8 = s8 - s3;
    const V8u m3 = s0 + s2;
    const V8u m0 = s0 - s2;
    const V8u m2 = Sar(kHalfRoot2 * (s4 + s5) + 128, 8);
    const V8u m4 = Sar(kHalfRoot2 * (s4 - s5) + 128, 8);
    o[0] = Select(flat, f, ClampSampleV(Sar(m7 + s1, 14)));
    o[1] = Select(flat, f, ClampSampleV(Sar(m3 + m2, 14)));
    o[2] = Select(flat, f, ClampSampleV(Sar(m0 + m4, 14)));
    o[3] = Select(flat, f, ClampSampleV(Sar(m8 + s6, 14)));
    o[4] = Select(flat, f, ClampSampleV(Sar(m8 - s6, 14)));
    o[5] = Select(flat, f, ClampSampleV(Sar(m0 - m4, 14)));
    o[6] = Select(flat, f, ClampSampleV(Sar(m3 - m2, 14)));
    o[7] = Select(flat, f, ClampSampleV(Sar(m7 - s1, 14)));
}

// Small: only the first four rows and columns of coefficients may be non-zero. Then the
// row pass sees zeros in its last four inputs, and since the last four rows come out of
// it as zeros, so does the column pass.
template <bool Small>
GW_INLINE void TransformFull(const std::int16_t* z, const std::int16_t* quant, int shift,
                             std::int16_t* out, int stride) {
    V8u x[8];
    for (int i = 0; i < 8; ++i) {
        if (Small && i >= 4) {
            x[i] = Splat(0);
            continue;
        }
        V8h zc, qc;
        std::memcpy(&zc, z + 8 * i, sizeof zc);
        std::memcpy(&qc, quant + 8 * i, sizeof qc);
        x[i] = reinterpret_cast<V8u>(__builtin_convertvector(zc, V8s) *
                                     __builtin_convertvector(qc, V8s));
    }
    V8u rows[8], cols[8], res[8];
    RowPassV(x, rows);     // rows[k], lane r: output k of row r
    Transpose(rows, cols); // cols[r], lane c: output c of row r
    if (Small) {
        for (int r = 4; r < 8; ++r) {
            cols[r] = Splat(0);
        }
    }
    ColumnPassV(cols, res); // res[r], lane c: the sample at row r, column c
    const V8s level = reinterpret_cast<V8s>(Splat(static_cast<std::uint32_t>(shift)));
    for (int r = 0; r < 8; ++r) {
        const V8h h = __builtin_convertvector(reinterpret_cast<V8s>(res[r]) + level, V8h);
        std::memcpy(out + r * stride, &h, sizeof h);
    }
}

typedef std::uint8_t V8b __attribute__((vector_size(8)));

GW_INLINE V8s Load8(const std::int16_t* p) {
    V8h h;
    std::memcpy(&h, p, sizeof h);
    return __builtin_convertvector(h, V8s);
}

// Eight chroma terms repeated R times: part `q` (0 .. R-1) of the R x 8 columns.
template <int R> GW_INLINE V8s Repeat(V8s t, int q) {
    const V8u zero = Splat(0);
    if (R == 1) {
        return t;
    }
    const V8u u = reinterpret_cast<V8u>(t);
    V8u r;
    if (R == 2) {
        r = q == 0 ? GW_SHUFFLE(u, zero, 0, 0, 1, 1, 2, 2, 3, 3)
                   : GW_SHUFFLE(u, zero, 4, 4, 5, 5, 6, 6, 7, 7);
    } else {
        switch (q) {
        case 0:
            r = GW_SHUFFLE(u, zero, 0, 0, 0, 0, 1, 1, 1, 1);
            break;
        case 1:
            r = GW_SHUFFLE(u, zero, 2, 2, 2, 2, 3, 3, 3, 3);
            break;
        case 2:
            r = GW_SHUFFLE(u, zero, 4, 4, 4, 4, 5, 5, 5, 5);
            break;
        default:
            r = GW_SHUFFLE(u, zero, 6, 6, 6, 6, 7, 7, 7, 7);
            break;
        }
    }
    return reinterpret_cast<V8s>(r);
}

typedef std::int16_t V16h __attribute__((vector_size(32)));
typedef std::uint8_t V16b __attribute__((vector_size(16)));

// Sixteen (V16h) or eight (V8h) sample sums clamped to 0..255 and stored as bytes.
template <typename Bytes, typename Sums> GW_INLINE void StoreClampedAs(std::uint8_t* p, Sums v) {
    const Sums zero = Sums{};
    const Sums top = zero + 255;
    v = v < zero ? zero : v;
    v = v > top ? top : v;
    const Bytes b = __builtin_convertvector(v, Bytes);
    std::memcpy(p, &b, sizeof b);
}
GW_INLINE void StoreClamped(std::uint8_t* p, V16h v) {
    StoreClampedAs<V16b>(p, v);
}
GW_INLINE void StoreClamped(std::uint8_t* p, V8h v) {
    StoreClampedAs<V8b>(p, v);
}

GW_INLINE V16h Join(V8h lo, V8h hi) {
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

// Whole MCU rows W wide with both chroma components repeated R times across and V times
// down (R of 1, 2 or 4). Since 256 x Y is a multiple of 256, (256 Y + t) >> 8 equals
// Y + (t >> 8): each chroma term is shifted once, and the per-pixel sums (luma -127..383
// plus a shifted term of at most 440 either way) fit in 16 bits.
template <int W, int R> GW_INLINE void ColourRowsV(const McuColour& m, int vr) {
    constexpr int kChroma = W / R; // chroma samples per row
    for (int ci = 0; ci * vr < m.rows; ++ci) {
        // The shifted terms, repeated over the W columns, eight columns a vector.
        V8h tb[W / 8], tg[W / 8], tr[W / 8];
        for (int g = 0; g * 8 < kChroma; ++g) {
            const V8s u = Load8(m.cb + ci * W + 8 * g);
            const V8s v = Load8(m.cr + ci * W + 8 * g);
            const ChromaPart<V8s> c = ChromaOf(u, v);
            const V8s b = c.b >> 8;
            const V8s gr = c.g >> 8;
            const V8s r = c.r >> 8;
            for (int q = 0; q < R && g * R + q < W / 8; ++q) {
                tb[g * R + q] = __builtin_convertvector(Repeat<R>(b, q), V8h);
                tg[g * R + q] = __builtin_convertvector(Repeat<R>(gr, q), V8h);
                tr[g * R + q] = __builtin_convertvector(Repeat<R>(r, q), V8h);
            }
        }
        for (int i = ci * vr; i < (ci + 1) * vr && i < m.rows; ++i) {
            std::uint8_t* blue = m.out + static_cast<std::size_t>(i) * m.stride;
            std::uint8_t* green = blue + m.channel;
            std::uint8_t* red = green + m.channel;
            const std::int16_t* y = m.y + i * W;
            int p = 0;
            for (; p + 16 <= W; p += 16) {
                V16h yv;
                std::memcpy(&yv, y + p, sizeof yv);
                const int j = p / 8;
                StoreClamped(blue + p, yv + Join(tb[j], tb[j + 1]));
                StoreClamped(green + p, yv + Join(tg[j], tg[j + 1]));
                StoreClamped(red + p, yv + Join(tr[j], tr[j + 1]));
            }
            if (p < W) {
                V8h yv;
                std::memcpy(&yv, y + p, sizeof yv);
                StoreClamped(blue + p, yv + tb[p / 8]);
                StoreClamped(green + p, yv + tg[p / 8]);
                StoreClamped(red + p, yv + tr[p / 8]);
            }
        }
    }
}

// True when the MCU was converted here (whole rows, a common layout).
template <int W> GW_INLINE bool ColourMcuV(const McuColour& m) {
    if (m.cols != W) {
        return false;
    }
    if (m.grey) {
        for (int i = 0; i < m.rows; ++i) {
            std::uint8_t* blue = m.out + static_cast<std::size_t>(i) * m.stride;
            for (int p = 0; p < W / 8; ++p) {
                V8h y;
                std::memcpy(&y, m.y + i * W + 8 * p, sizeof y);
                StoreClamped(blue + 8 * p, y);
                StoreClamped(blue + m.channel + 8 * p, y);
                StoreClamped(blue + 2 * m.channel + 8 * p, y);
            }
        }
        return true;
    }
    if (m.h_ratio1 != m.h_ratio2 || m.v_ratio1 != m.v_ratio2) {
        return false;
    }
    switch (m.h_ratio1) {
    case 1:
        ColourRowsV<W, 1>(m, m.v_ratio1);
        return true;
    case 2:
        if constexpr (W >= 16) {
            ColourRowsV<W, 2>(m, m.v_ratio1);
            return true;
        }
        return false;
    case 4:
        if constexpr (W >= 32) {
            ColourRowsV<W, 4>(m, m.v_ratio1);
            return true;
        }
        return false;
    default:
        return false;
    }
}
#endif

GW_INLINE void TransformBlocksBody(const std::int16_t (*coef)[64], const std::uint8_t* last,
                                   int count, const std::int16_t* quant, int shift,
                                   std::int16_t* out, int stride, int across) {
    for (int b = 0, column = 0, row = 0; b < count; ++b) {
        const std::int16_t* z = coef[b];
        std::int16_t* o = out + row * 8 * stride + column * 8;
        if (++column == across) {
            column = 0;
            ++row;
        }
        if (last[b] == 0) {
            // DC only: every row, then every column, takes its short path.
            const U32 row = U32(std::int32_t{quant[0]} * z[0]) * 8;
            const std::int16_t v = static_cast<std::int16_t>(ClampSample(S(row + 32) >> 6) + shift);
            for (int r = 0; r < 8; ++r) {
                for (int c = 0; c < 8; ++c) {
                    o[r * stride + c] = v;
                }
            }
            continue;
        }
#if defined(__GNUC__) || defined(__clang__)
        // Zig-zag indices up to 9 lie in the first four rows and columns.
        if (last[b] <= 9) {
            TransformFull<true>(z, quant, shift, o, stride);
        } else {
            TransformFull<false>(z, quant, shift, o, stride);
        }
#else
        alignas(32) std::int32_t t[64];
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
                t[8 * r + c] = std::int32_t{quant[8 * c + r]} * z[8 * c + r];
            }
        }
        RowPass(t);
        std::int16_t natural[64];
        ColumnPass(t, shift, natural);
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
                o[r * stride + c] = natural[8 * r + c];
            }
        }
#endif
    }
}

// The chroma parts of blue, green and red (ChromaOf) for each column of an MCU row.
struct ChromaTerms {
    alignas(32) std::int32_t b[32];
    alignas(32) std::int32_t g[32];
    alignas(32) std::int32_t r[32];
};

// Terms for the W columns of an MCU row, each chroma sample repeated over `HR` columns
// (`hr` when HR is 0).
template <int W, int HR>
GW_INLINE void MakeTerms(const std::int16_t* GW_RESTRICT cb, const std::int16_t* GW_RESTRICT cr,
                         int hr, ChromaTerms& t) {
    if (HR == 2) {
        for (int k = 0; k < W / 2; ++k) {
            const ChromaPart<std::int32_t> c = ChromaOf<std::int32_t>(cb[k], cr[k]);
            t.b[2 * k] = c.b;
            t.b[2 * k + 1] = c.b;
            t.g[2 * k] = c.g;
            t.g[2 * k + 1] = c.g;
            t.r[2 * k] = c.r;
            t.r[2 * k + 1] = c.r;
        }
        return;
    }
    for (int j = 0; j < W; ++j) {
        const int k = HR == 1 ? j : j / hr;
        const ChromaPart<std::int32_t> c = ChromaOf<std::int32_t>(cb[k], cr[k]);
        t.b[j] = c.b;
        t.g[j] = c.g;
        t.r[j] = c.r;
    }
}

// One row of an MCU, W pixels computed, the first n stored.
template <int W>
GW_INLINE void ColourRow(const std::int16_t* GW_RESTRICT y, const ChromaTerms& t, int n,
                         std::uint8_t* blue, std::uint8_t* green, std::uint8_t* red) {
    alignas(32) std::uint8_t ob[W];
    alignas(32) std::uint8_t og[W];
    alignas(32) std::uint8_t orr[W];
    for (int j = 0; j < W; ++j) {
        const std::int32_t Y = 256 * std::int32_t{y[j]};
        ob[j] = ClampByte((Y + t.b[j]) >> 8);
        og[j] = ClampByte((Y + t.g[j]) >> 8);
        orr[j] = ClampByte((Y + t.r[j]) >> 8);
    }
    if (n == W) {
        std::memcpy(blue, ob, W);
        std::memcpy(green, og, W);
        std::memcpy(red, orr, W);
    } else {
        for (int j = 0; j < n; ++j) {
            blue[j] = ob[j];
            green[j] = og[j];
            red[j] = orr[j];
        }
    }
}

template <int W>
GW_INLINE void GreyRow(const std::int16_t* GW_RESTRICT y, int n, std::uint8_t* blue,
                       std::uint8_t* green, std::uint8_t* red) {
    alignas(32) std::uint8_t o[W];
    for (int j = 0; j < W; ++j) {
        o[j] = ClampByte(y[j]);
    }
    if (n == W) {
        std::memcpy(blue, o, W);
        std::memcpy(green, o, W);
        std::memcpy(red, o, W);
    } else {
        for (int j = 0; j < n; ++j) {
            blue[j] = green[j] = red[j] = o[j];
        }
    }
}

template <int W, int HR> GW_INLINE void ColourSameRatios(const McuColour& m) {
    const int vr = m.v_ratio1;
    ChromaTerms t;
    for (int ci = 0; ci * vr < m.rows; ++ci) {
        // One chroma row serves vr luma rows.
        MakeTerms<W, HR>(m.cb + ci * W, m.cr + ci * W, m.h_ratio1, t);
        for (int i = ci * vr; i < (ci + 1) * vr && i < m.rows; ++i) {
            std::uint8_t* blue = m.out + static_cast<std::size_t>(i) * m.stride;
            ColourRow<W>(m.y + i * W, t, m.cols, blue, blue + m.channel, blue + 2 * m.channel);
        }
    }
}

template <int W> GW_INLINE void ColourMcu(const McuColour& m) {
#if defined(__GNUC__) || defined(__clang__)
    if (ColourMcuV<W>(m)) {
        return;
    }
#endif
    if (m.grey) {
        for (int i = 0; i < m.rows; ++i) {
            std::uint8_t* blue = m.out + static_cast<std::size_t>(i) * m.stride;
            GreyRow<W>(m.y + i * W, m.cols, blue, blue + m.channel, blue + 2 * m.channel);
        }
        return;
    }
    if (m.h_ratio1 == m.h_ratio2 && m.v_ratio1 == m.v_ratio2) {
        if (m.h_ratio1 == 1) {
            ColourSameRatios<W, 1>(m);
        } else if (m.h_ratio1 == 2 && W % 2 == 0) {
            ColourSameRatios<W, 2>(m);
        } else {
            ColourSameRatios<W, 0>(m);
        }
        return;
    }
    // The two chroma components sampled differently.
    ChromaTerms t;
    for (int i = 0; i < m.rows; ++i) {
        const std::int16_t* cb = m.cb + (i / m.v_ratio1) * W;
        const std::int16_t* cr = m.cr + (i / m.v_ratio2) * W;
        for (int j = 0; j < W; ++j) {
            const ChromaPart<std::int32_t> c =
                ChromaOf<std::int32_t>(cb[j / m.h_ratio1], cr[j / m.h_ratio2]);
            t.b[j] = c.b;
            t.g[j] = c.g;
            t.r[j] = c.r;
        }
        std::uint8_t* blue = m.out + static_cast<std::size_t>(i) * m.stride;
        ColourRow<W>(m.y + i * W, t, m.cols, blue, blue + m.channel, blue + 2 * m.channel);
    }
}

// MCU rows are 8, 16, 24 or 32 samples wide.
GW_INLINE void ColourConvertBody(const McuColour& m) {
    switch (m.plane_width) {
    case 8:
        ColourMcu<8>(m);
        break;
    case 16:
        ColourMcu<16>(m);
        break;
    case 24:
        ColourMcu<24>(m);
        break;
    default:
        ColourMcu<32>(m);
        break;
    }
}

GW_INLINE void AddRow(const std::uint8_t* GW_RESTRICT row, std::uint16_t* GW_RESTRICT sums,
                      std::size_t length) {
    for (std::size_t x = 0; x < length; ++x) {
        sums[x] = static_cast<std::uint16_t>(sums[x] + row[x]);
    }
}

GW_INLINE void SumRowsBody(const std::uint8_t* rows, std::size_t stride, std::uint32_t count,
                           std::uint32_t length, std::uint16_t* GW_RESTRICT sums) {
    for (std::size_t x = 0; x < length; ++x) {
        sums[x] = rows[x];
    }
    for (std::uint32_t r = 1; r < count; ++r) {
        AddRow(rows + r * stride, sums, length);
    }
}

// Truncating division through double precision: exact for 32-bit operands, since the
// quotient's rounding error is below the distance to the next whole number.
// Truncating division of 32-bit sums by a count (0 taken as 1). A count from 2 to 2^15
// divides sums below 2^24 by a multiplication: with m = floor(2^39 / n) + 1, m x n
// exceeds 2^39 by e, 0 < e <= n, and (s x m) >> 39 = floor(s / n + s x e / (n x 2^39)),
// where s x e < 2^39 keeps the extra part below 1 / n, too little to reach the next whole
// number. Sums of a column are at most 255 times its count, so the multiplication nearly
// always applies; anything else takes an ordinary division.
GW_INLINE void DivideRowBody(const std::uint32_t (*accum)[4], int columns, std::uint8_t* out) {
    constexpr std::uint32_t kMaxSmallCount = 1u << 15;
    constexpr std::uint32_t kSmallSum = 1u << 24;
    // The reciprocals of the last two counts met (columns mostly alternate between two).
    std::uint32_t seen[2] = {0, 0};
    std::uint64_t recip[2] = {0, 0};
    for (int c = 0; c < columns; ++c) {
        const std::uint32_t* a = accum[c];
        const std::uint32_t n = a[3];
        if (n <= 1) {
            out[3 * c] = static_cast<std::uint8_t>(a[0]);
            out[3 * c + 1] = static_cast<std::uint8_t>(a[1]);
            out[3 * c + 2] = static_cast<std::uint8_t>(a[2]);
            continue;
        }
        if (n <= kMaxSmallCount && (a[0] | a[1] | a[2]) < kSmallSum) {
            if (n != seen[0]) {
                if (n == seen[1]) {
                    std::swap(seen[0], seen[1]);
                    std::swap(recip[0], recip[1]);
                } else {
                    seen[1] = seen[0];
                    recip[1] = recip[0];
                    seen[0] = n;
                    recip[0] = (std::uint64_t{1} << 39) / n + 1;
                }
            }
            const std::uint64_t m = recip[0];
            out[3 * c] = static_cast<std::uint8_t>((a[0] * m) >> 39);
            out[3 * c + 1] = static_cast<std::uint8_t>((a[1] * m) >> 39);
            out[3 * c + 2] = static_cast<std::uint8_t>((a[2] * m) >> 39);
            continue;
        }
        out[3 * c] = static_cast<std::uint8_t>(a[0] / n);
        out[3 * c + 1] = static_cast<std::uint8_t>(a[1] / n);
        out[3 * c + 2] = static_cast<std::uint8_t>(a[2] / n);
    }
}

void TransformBlocksPlain(const std::int16_t (*coef)[64], const std::uint8_t* last, int count,
                          const std::int16_t* quant, int shift, std::int16_t* out, int stride,
                          int across) {
    TransformBlocksBody(coef, last, count, quant, shift, out, stride, across);
}
void ColourConvertPlain(const McuColour& m) {
    ColourConvertBody(m);
}
void SumRowsPlain(const std::uint8_t* rows, std::size_t stride, std::uint32_t count,
                  std::uint32_t length, std::uint16_t* sums) {
    SumRowsBody(rows, stride, count, length, sums);
}
void DivideRowPlain(const std::uint32_t (*accum)[4], int columns, std::uint8_t* out) {
    DivideRowBody(accum, columns, out);
}

#if GW_TWO_BUILDS
GW_AVX2 void TransformBlocksAvx2(const std::int16_t (*coef)[64], const std::uint8_t* last,
                                 int count, const std::int16_t* quant, int shift, std::int16_t* out,
                                 int stride, int across) {
    TransformBlocksBody(coef, last, count, quant, shift, out, stride, across);
}
GW_AVX2 void ColourConvertAvx2(const McuColour& m) {
    ColourConvertBody(m);
}
GW_AVX2 void SumRowsAvx2(const std::uint8_t* rows, std::size_t stride, std::uint32_t count,
                         std::uint32_t length, std::uint16_t* sums) {
    SumRowsBody(rows, stride, count, length, sums);
}
GW_AVX2 void DivideRowAvx2(const std::uint32_t (*accum)[4], int columns, std::uint8_t* out) {
    DivideRowBody(accum, columns, out);
}

// GLINTWELL_NO_AVX2 set to anything but "" or "0" keeps the plain build (so that tests
// can run it on processors that have AVX2); read once.
bool UseAvx2() {
    static const bool avx2 = [] {
        const char* no = std::getenv("GLINTWELL_NO_AVX2");
        const bool refused = no != nullptr && no[0] != '\0' && !(no[0] == '0' && no[1] == '\0');
        return !refused && __builtin_cpu_supports("avx2");
    }();
    return avx2;
}
#else
constexpr bool UseAvx2() {
    return false;
}
#define TransformBlocksAvx2 TransformBlocksPlain
#define ColourConvertAvx2 ColourConvertPlain
#define SumRowsAvx2 SumRowsPlain
#define DivideRowAvx2 DivideRowPlain
#endif

} // namespace

bool UsingAvx2() {
    return UseAvx2();
}

void TransformBlocks(const std::int16_t (*coef)[64], const std::uint8_t* last, int count,
                     const std::int16_t* quant, int shift, std::int16_t* out, int stride,
                     int across) {
    (UseAvx2() ? TransformBlocksAvx2 : TransformBlocksPlain)(coef, last, count, quant, shift, out,
                                                             stride, across);
}

void ColourConvert(const McuColour& m) {
    (UseAvx2() ? ColourConvertAvx2 : ColourConvertPlain)(m);
}

void SumRows(const std::uint8_t* rows, std::size_t stride, std::uint32_t count,
             std::uint32_t length, std::uint16_t* sums) {
    (UseAvx2() ? SumRowsAvx2 : SumRowsPlain)(rows, stride, count, length, sums);
}

void DivideRow(const std::uint32_t (*accum)[4], int columns, std::uint8_t* out) {
    (UseAvx2() ? DivideRowAvx2 : DivideRowPlain)(accum, columns, out);
}

} // namespace glintwell::kernels
