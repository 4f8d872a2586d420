/*
 * A slow, step-by-step model of the picture path, from JPEG bytes to packed display pixels, for
 * tests to compare results with. Model::Run takes the headers from ParseJpegHeaders, then decodes,
 * transforms and colour-converts one MCU at a time into a band of rows, and hands each finished
 * row to Fitter, to TurnedFitter when the stored picture is turned or mirrored, or to a plain
 * buffer. Reader position, DC predictors and row counters live in Model and are never reset as a
 * whole, so each decode makes a new one. The other functions work on whole pictures: choosing
 * margins and crop, turning, reducing to display levels and packing.
 */
#include "LiteralModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "JpegHeaders.h"
#include "ScreenFit.h"

namespace glintwell::test {
namespace {

// Gives the zig-zag index for each position in natural order, row by row. Entry 8, row 1 and
// column 0, is 2.
constexpr int kZigZag[64] = {
    0,  1,  5,  6,  14, 15, 27, 28, 2,  4,  7,  13, 16, 26, 29, 42, 3,  8,  12, 17, 25, 30,
    41, 43, 9,  11, 18, 24, 31, 40, 44, 53, 10, 19, 23, 32, 39, 45, 52, 54, 20, 22, 33, 38,
    46, 51, 55, 60, 21, 34, 37, 47, 50, 56, 59, 61, 35, 36, 48, 49, 57, 58, 62, 63,
};

// The value of v in 32-bit two's complement.
std::int64_t Wrap(std::int64_t v) {
    // The cast to unsigned drops the upper bits without overflow, and the last cast reads the rest
    // as signed: 2^31 becomes -2^31, and 2^32 becomes 0.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

// Arithmetic right shift of the 32-bit value of v.
std::int64_t Shr(std::int64_t v, int n) {
    const std::int64_t w = Wrap(v);
    // Division rounds towards zero, while an arithmetic shift rounds down, so negative values are
    // first moved up by 2^n - 1 in magnitude. -5 shifted by 1 gives -((5 + 1) >> 1) = -3, where -5
    // / 2 would give -2.
    return w >= 0 ? w / (std::int64_t{1} << n) : -((-w + (std::int64_t{1} << n) - 1) >> n);
}

// Limits a sample to -255 to 255, not 0 to 255, because the level shift of 128 is added later. The
// table serves -512 to 511 and the last line serves everything beyond, with the same result as one
// clamp.
std::int64_t ClampSample(std::int64_t v) {
    static const std::vector<std::int64_t> table = [] {
        std::vector<std::int64_t> t(1024);
        for (int i = 0; i < 1024; ++i) {
            t[i] = std::clamp(i - 512, -255, 255);
        }
        return t;
    }();
    if (v >= -512 && v <= 511) {
        return table[static_cast<std::size_t>(v + 512)];
    }
    return v < 0 ? -255 : 255;
}

} // namespace

// An integer inverse transform, rows first and then columns. coef and quant both come in zig-zag
// order and out is in natural order. Sums and products are kept in 64 bits and cut to 32 only at
// shifts and zero tests. Addition, subtraction and multiplication give the same low 32 bits
// wherever the cut is made, so this matches arithmetic that wraps at every step.
void LiteralTransform(const std::int16_t* coef, const std::int16_t* quant, int component,
                      std::int32_t* out) {
    std::int64_t t[64];
    for (int n = 0; n < 64; ++n) {
        t[n] = std::int64_t{quant[kZigZag[n]]} * coef[kZigZag[n]];
    }
    for (int r = 0; r < 8; ++r) {
        std::int64_t* x = t + 8 * r;
        // This path is part of the result and not just a saving. With x[0] = 2^20 and the rest
        // zero it gives 2^23, while the full path would wrap x[0] * 2048 to -2^31 and give -2^23.
        // Column 4 is tested after scaling and wrapping, so a large non-zero value can pass as
        // zero.
        if (x[1] == 0 && x[2] == 0 && x[3] == 0 && x[5] == 0 && x[6] == 0 && x[7] == 0 &&
            Wrap(x[4] * 2048) == 0) {
            const std::int64_t v = Wrap(x[0] * 8);
            std::fill(x, x + 8, v);
            continue;
        }
        // The 128 is half of the final divisor 256, so the shifts by 8 round to nearest. It
        // reaches all eight outputs through s8 and s0.
        const std::int64_t a0 = x[0] * 2048 + 128, a1 = x[4] * 2048;
        std::int64_t u = 565 * (x[1] + x[7]);
        const std::int64_t p4 = u + 2276 * x[1], p5 = u - 3406 * x[7];
        u = 2408 * (x[5] + x[3]);
        const std::int64_t p6 = u - 799 * x[5], p7 = u - 4017 * x[3];
        const std::int64_t s8 = a0 + a1, s0 = a0 - a1;
        u = 1108 * (x[2] + x[6]);
        const std::int64_t s2 = u - 3784 * x[6], s3 = u + 1568 * x[2];
        const std::int64_t s1 = p4 + p6, s4 = p4 - p6, s6 = p5 + p7, s5 = p5 - p7;
        const std::int64_t m7 = s8 + s3, m8 = s8 - s3, m3 = s0 + s2, m0 = s0 - s2;
        // 181 / 256 is close to one over the square root of 2. The added 128 rounds the product.
        const std::int64_t m2 = Shr(181 * (s4 + s5) + 128, 8);
        const std::int64_t m4 = Shr(181 * (s4 - s5) + 128, 8);
        x[0] = Shr(m7 + s1, 8);
        x[1] = Shr(m3 + m2, 8);
        x[2] = Shr(m0 + m4, 8);
        x[3] = Shr(m8 + s6, 8);
        x[4] = Shr(m8 - s6, 8);
        x[5] = Shr(m0 - m4, 8);
        x[6] = Shr(m3 - m2, 8);
        x[7] = Shr(m7 - s1, 8);
    }
    // Columns start only when all rows are done, because each column needs one value from every
    // transformed row.
    for (int col = 0; col < 8; ++col) {
        std::int64_t y[8];
        for (int i = 0; i < 8; ++i) {
            y[i] = t[8 * i + col];
        }
        std::int64_t o[8];
        if (y[1] == 0 && y[2] == 0 && y[3] == 0 && y[5] == 0 && y[6] == 0 && y[7] == 0 &&
            Wrap(y[4] * 256) == 0) {
            // Rows leave values 8 times too large and this divides by 64, so the two passes
            // together divide by 8. A dequantised DC of 160 becomes 1280 after the rows and (1280
            // + 32) >> 6 = 20 here.
            std::fill(o, o + 8, ClampSample(Shr(y[0] + 32, 6)));
        } else {
            // Rows are scaled by 256 here, not 2048, so the products below are shifted down by 3
            // to match, with 4 added for rounding. 8192 is half of 2^14, the divisor of the final
            // shifts.
            const std::int64_t a0 = y[0] * 256 + 8192, a1 = y[4] * 256;
            std::int64_t u = 565 * (y[1] + y[7]) + 4;
            const std::int64_t p4 = Shr(u + 2276 * y[1], 3), p5 = Shr(u - 3406 * y[7], 3);
            u = 2408 * (y[5] + y[3]) + 4;
            const std::int64_t p6 = Shr(u - 799 * y[5], 3), p7 = Shr(u - 4017 * y[3], 3);
            const std::int64_t s8 = a0 + a1, s0 = a0 - a1;
            u = 1108 * (y[2] + y[6]) + 4;
            const std::int64_t s2 = Shr(u - 3784 * y[6], 3), s3 = Shr(u + 1568 * y[2], 3);
            const std::int64_t s1 = p4 + p6, s4 = p4 - p6, s6 = p5 + p7, s5 = p5 - p7;
            const std::int64_t m7 = s8 + s3, m8 = s8 - s3, m3 = s0 + s2, m0 = s0 - s2;
            const std::int64_t m2 = Shr(181 * (s4 + s5) + 128, 8);
            const std::int64_t m4 = Shr(181 * (s4 - s5) + 128, 8);
            o[0] = ClampSample(Shr(m7 + s1, 14));
            o[1] = ClampSample(Shr(m3 + m2, 14));
            o[2] = ClampSample(Shr(m0 + m4, 14));
            o[3] = ClampSample(Shr(m8 + s6, 14));
            o[4] = ClampSample(Shr(m8 - s6, 14));
            o[5] = ClampSample(Shr(m0 - m4, 14));
            o[6] = ClampSample(Shr(m3 - m2, 14));
            o[7] = ClampSample(Shr(m7 - s1, 14));
        }
        for (int i = 0; i < 8; ++i) {
            t[8 * i + col] = o[i];
        }
    }
    for (int n = 0; n < 64; ++n) {
        // Added after the clamp, so luma runs from -127 to 383. The colour conversion does the
        // final clamp to a byte.
        out[n] = static_cast<std::int32_t>(t[n] + (component == 0 ? 128 : 0));
    }
}

namespace {

// The fit, fed one picture row at a time: the box filter's running sums along an axis on
// which the picture is at least its fitted size, nearest neighbour along the others.
struct Fitter {
    std::uint32_t width = 0, height = 0, fw = 0, fh = 0;
    std::uint8_t* raster = nullptr;
    // One accumulator for each raster column: sums of blue, green and red, then the number of
    // pixels added. Begin does not clear it or vsum, so a Fitter serves one picture.
    std::uint32_t acc[800][4] = {};
    // start is the first raster column of the fitted picture, out_row the next raster row to
    // write, and vsum the vertical running sum.
    std::uint32_t start = 0, out_row = 0, vsum = 0;
    std::vector<std::uint32_t> fitted_row_source;

    void Begin(std::uint32_t w, std::uint32_t h, std::uint32_t fit_w, std::uint32_t fit_h,
               std::uint8_t* out) {
        width = w;
        height = h;
        fw = fit_w;
        fh = fit_h;
        raster = out;
        fitted_row_source.resize(fh);
        for (std::uint32_t r = 0; r < fh; ++r) {
            // The picture row that fitted row r shows when the picture is enlarged. The product is
            // formed in 64 bits. With a fitted height of 0 the loop does not run, so nothing is
            // divided by 0.
            fitted_row_source[r] = static_cast<std::uint32_t>(std::uint64_t{r} * height / fh);
        }
        if (fh < 480) {
            // Centres the picture and blackens the rows above it, at 2400 bytes a row. A fitted
            // height of 300 leaves 90 rows on top.
            const std::uint32_t top = (480 - fh) / 2;
            std::memset(raster, 0, top * 2400);
            out_row = top;
        }
        start = fw < 800 ? (800 - fw) / 2 : 0;
    }

    // Writes one raster row from the averages but leaves acc alone, so that an enlarged picture
    // can emit the same row several times. Clearing is up to FoldRow.
    void Emit() {
        if (out_row >= 480) {
            return;
        }
        for (int c = 0; c < 800; ++c) {
            // Columns beside the picture have received no pixel. Dividing their zero sums by 1
            // makes them black and avoids a division by 0.
            const std::uint32_t n = acc[c][3] == 0 ? 1 : acc[c][3];
            for (int k = 0; k < 3; ++k) {
                raster[out_row * 2400 + c * 3 + k] = static_cast<std::uint8_t>(acc[c][k] / n);
            }
        }
        ++out_row;
    }

    void FoldRow(const std::uint8_t* px, std::uint32_t y) {
        if (width >= fw) {
            std::uint32_t entry = start, w = 0;
            for (std::uint32_t x = 0; x < width; ++x) {
                for (int k = 0; k < 3; ++k) {
                    acc[entry][k] += px[3 * x + k];
                }
                acc[entry][3] += 1;
                // Spreads the pixels without division: each adds fw, and reaching width moves on
                // to the next column. Five pixels onto two columns give sums 2, 4, 6 (back to 1),
                // 3, 5, so the first column takes three pixels and the second two. One subtraction
                // is enough because fw is not above width here. With fw 0 all pixels stay in the
                // first column.
                w += fw;
                if (w >= width) {
                    w -= width;
                    ++entry;
                }
            }
        } else {
            for (std::uint32_t c = 0; c < fw; ++c) {
                // Nearest neighbour, rounded down: with 400 pixels on 800 columns, column 5 shows
                // pixel 2.
                const std::uint64_t x = std::uint64_t{c} * width / fw;
                for (int k = 0; k < 3; ++k) {
                    acc[start + c][k] += px[3 * x + k];
                }
                acc[start + c][3] += 1;
            }
        }
        if (height >= fh) {
            // The same running sum as for columns, but a raster row is written once its last
            // picture row has been added. A fitted height of 0 keeps vsum at 0, so nothing is
            // emitted and Finish blackens what is left.
            vsum += fh;
            if (vsum >= height) {
                Emit();
                std::memset(acc, 0, sizeof acc);
                vsum -= height;
            }
        } else {
            for (std::uint32_t r = 0; r < fh; ++r) {
                // acc holds this one picture row only, and it goes out once for every fitted row
                // that shows it. The sources never decrease with r, so raster rows still come out
                // from top to bottom.
                if (fitted_row_source[r] == y) {
                    Emit();
                }
            }
            std::memset(acc, 0, sizeof acc);
        }
    }

    void Finish() {
        // Blackens the rows below the picture. It has to come after the last FoldRow, since it
        // starts from out_row.
        if (out_row < 480) {
            std::memset(raster + out_row * 2400, 0, (480 - out_row) * 2400);
        }
    }
};

// The fit of a picture stored turned or mirrored: each stored pixel is taken to its
// upright position, and from there added into every raster pixel that shows it, each
// raster pixel having its own accumulator. Which fitted columns (rows) an upright column
// (row) goes to follows the same rules as above: the running sum along an axis on which
// the upright picture is at least its fitted size (a fitted width of 0 keeps every column
// in the first; with a fitted height of 0 no row is ever finished), nearest neighbour
// along an axis on which it is smaller.
struct TurnedFitter {
    Orientation orientation = Orientation::kNormal;
    std::uint32_t width = 0, height = 0; // stored
    std::uint32_t fw = 0, fh = 0, top = 0, start = 0;
    std::uint8_t* raster = nullptr;
    std::vector<std::vector<std::uint32_t>> columns_of, rows_of; // by upright position
    // Sums and count for each raster pixel. A stored row can become an upright column, so no
    // raster row is complete before the whole picture has been read.
    std::vector<std::uint32_t> acc;                               // 800 x 480 x 4

    // Lists, for each of n upright positions, the fitted positions that take it. Five onto two
    // gives {0}, {0}, {0}, {1}, {1}; two onto five gives {0, 1, 2}, {3, 4}. rest_counts matters
    // only when f is 0: the target then stays 0 and is kept for columns but not for rows.
    static std::vector<std::vector<std::uint32_t>> Targets(std::uint32_t n, std::uint32_t f,
                                                           bool rest_counts) {
        std::vector<std::vector<std::uint32_t>> targets(n);
        if (n >= f) {
            std::uint32_t sum = 0, target = 0;
            for (std::uint32_t i = 0; i < n; ++i) {
                if (target < f || rest_counts) {
                    targets[i].push_back(target);
                }
                sum += f;
                if (sum >= n) {
                    sum -= n;
                    ++target;
                }
            }
        } else {
            for (std::uint32_t t = 0; t < f; ++t) {
                targets[static_cast<std::size_t>(std::uint64_t{t} * n / f)].push_back(t);
            }
        }
        return targets;
    }

    void Begin(Orientation o, std::uint32_t w, std::uint32_t h, std::uint32_t fit_w,
               std::uint32_t fit_h, std::uint8_t* out) {
        orientation = o;
        width = w;
        height = h;
        fw = fit_w;
        fh = fit_h;
        raster = out;
        top = fh < 480 ? (480 - fh) / 2 : 0;
        start = fw < 800 ? (800 - fw) / 2 : 0;
        // Relies on the order of the enumeration: kTransposed and the values after it exchange the
        // axes, so the upright width is then the stored height.
        const bool swap = o >= Orientation::kTransposed;
        columns_of = Targets(swap ? h : w, fw, true);
        rows_of = Targets(swap ? w : h, fh, false);
        acc.assign(800 * 480 * 4, 0);
    }

    void FoldRow(const std::uint8_t* px, std::uint32_t y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // The accumulators are found by position, so the order in which pixels arrive has no
            // effect on the result.
            const UprightPosition u = Upright(orientation, x, y, width, height);
            for (const std::uint32_t r : rows_of[u.y]) {
                for (const std::uint32_t c : columns_of[u.x]) {
                    std::uint32_t* a = &acc[((top + r) * 800 + start + c) * 4];
                    for (int k = 0; k < 3; ++k) {
                        a[k] += px[3 * x + k];
                    }
                    a[3] += 1;
                }
            }
        }
    }

    void Finish() {
        for (std::size_t p = 0; p < 800 * 480; ++p) {
            const std::uint32_t* a = &acc[p * 4];
            // Raster pixels outside the picture have a count of 0 and come out black, so the
            // margins need no separate step.
            const std::uint32_t n = a[3] == 0 ? 1 : a[3];
            for (int k = 0; k < 3; ++k) {
                raster[p * 3 + k] = static_cast<std::uint8_t>(a[k] / n);
            }
        }
    }
};

struct Model {
    std::unique_ptr<JpegHeaders> hdr = std::make_unique<JpegHeaders>();
    const std::uint8_t* in = nullptr;
    std::size_t size = 0;
    std::uint8_t* raster = nullptr;

    std::size_t read_pos = 0;
    // The number of unread bits, 0 to 7, held in the low end of bit_buffer.
    int bits_left = 0;
    int bit_buffer = 0;
    // Set when the reader has come upon a marker. From then on NextByte returns 0xFF without
    // moving, until Restart or the end of an MCU row clears it.
    bool marker_hit = false;
    bool out_of_data = false;
    int current_slot = 0;
    // run_length and coef_value keep their values between symbols, because a bit pattern that
    // matches no code leaves them unchanged.
    int run_length = 0;
    int coef_value = 0;
    std::int16_t dc_pred[3] = {};
    std::int16_t block[64] = {};
    // Ten blocks is the most a baseline MCU can have. They are stored luma first, then each chroma
    // component.
    std::int16_t mcu_coef[10][64] = {};
    std::int32_t mcu_samples[10][64] = {};
    std::int32_t plane[3][256] = {};
    bool restart_pending = false;
    // mcu_x is the left edge of the current MCU in pixels, and rows_done the number of picture
    // rows above the current band.
    std::uint32_t mcu_count = 0, mcu_x = 0, rows_done = 0;
    std::vector<std::uint8_t> work;
    std::uint32_t stride = 0;
    Fitter fit;
    std::unique_ptr<TurnedFitter> turned;
    std::vector<std::uint8_t>* decoded = nullptr; // when set: rows kept here, not fitted

    void FoldRow(const std::uint8_t* px, std::uint32_t y) {
        if (decoded != nullptr) {
            decoded->insert(decoded->end(), px, px + stride);
            return;
        }
        if (turned) {
            turned->FoldRow(px, y);
        } else {
            fit.FoldRow(px, y);
        }
    }

    // Returns the next data byte with stuffing removed. At a marker or at the end it returns 0xFF,
    // so that the decoder can finish its MCU; the flags tell the caller what happened.
    int NextByte() {
        if (marker_hit) {
            return 0xFF;
        }
        if (read_pos >= size) {
            out_of_data = true;
            return 0xFF;
        }
        const int b = in[read_pos++];
        if (b != 0xFF) {
            return b;
        }
        std::size_t q = read_pos;
        while (q < size && in[q] == 0xFF) {
            ++q;
        }
        if (q >= size) {
            out_of_data = true;
            return 0xFF;
        }
        // A zero after 0xFF marks a data byte of 0xFF. Any run of 0xFF before the zero counts as a
        // single byte: FF FF 00 gives one 0xFF.
        if (in[q] == 0) {
            read_pos = q + 1;
            return 0xFF;
        }
        // Goes back to the last 0xFF of the run, so Restart finds the marker with its fill bytes
        // already passed.
        read_pos = q - 1;
        marker_hit = true;
        return 0xFF;
    }

    int ReadBit() {
        if (bits_left >= 1) {
            --bits_left;
            // Bits come highest first. The buffer holds unread bits only, so this shift leaves
            // just 0 or 1.
            const int bit = bit_buffer >> bits_left;
            bit_buffer &= (1 << bits_left) - 1;
            return bit;
        }
        const int b = NextByte();
        bits_left = 7;
        bit_buffer = b & 0x7F;
        return b >> 7;
    }

    void DecodeSymbol() {
        const int s = current_slot;
        std::uint32_t code = static_cast<std::uint32_t>(ReadBit());
        int len = 1;
        for (;;) {
            const int l = len - 1;
            // Lengths without codes are passed over by their zero count, so their mincode and
            // maxcode are never relied on.
            if (code >= hdr->huff[s].mincode[l] && hdr->huff[s].bits[l] != 0 &&
                code <= hdr->huff[s].maxcode[l]) {
                break;
            }
            code = code * 2 + static_cast<std::uint32_t>(ReadBit());
            // When no length up to 16 fits, a seventeenth bit has been read by this point and
            // stays used.
            if (++len == 17) {
                return; // no code: the previous run and value stand
            }
        }
        const int l = len - 1;
        // In the luma DC table the code 110 is 6 and has length 3: valptr 1 plus 6 - 2 gives
        // symbol index 5.
        const std::uint16_t index =
            static_cast<std::uint16_t>(hdr->huff[s].valptr[l] + code - hdr->huff[s].mincode[l]);
        const int symbol = hdr->huff[s].vals[index] & 0xFF;
        run_length = symbol >> 4;
        const int size_bits = symbol & 15;
        if (size_bits == 0) {
            coef_value = 0;
            return;
        }
        int r = 0;
        for (int i = 0; i < size_bits; ++i) {
            r = r * 2 + ReadBit();
        }
        // A leading 0 bit marks a negative value. With three bits, 101 is 5, and 010 is 2 - 8 + 1
        // = -5.
        coef_value = ((r >> (size_bits - 1)) & 1) != 0 ? r : r - (1 << size_bits) + 1;
    }

    void DecodeBlock(int dc, int ac) {
        current_slot = dc;
        DecodeSymbol();
        // This is only the difference from the previous block of the component. DecodeOne adds the
        // predictor.
        block[0] = static_cast<std::int16_t>(coef_value);
        current_slot = ac;
        int k = 1;
        while (k < 64) {
            DecodeSymbol();
            // The end of the block. Values with at least one extra bit are never 0, so a decoded
            // symbol gives this pair only when its run and size are both 0.
            if (run_length == 0 && coef_value == 0) {
                while (k < 64) {
                    block[k++] = 0;
                }
                break;
            }
            // A symbol with run 15 and size 0 needs no case of its own: fifteen zeros are written
            // here and its value 0 below, sixteen in all. A run that would pass the end of the
            // block stops at 64 and its value is dropped.
            for (int i = 0; i < run_length && k < 64; ++i) {
                block[k++] = 0;
            }
            if (k >= 64) {
                break;
            }
            block[k++] = static_cast<std::int16_t>(coef_value);
        }
    }

    // Moves past a restart marker and resets what a restart interval starts afresh. Returns false
    // when the data end before the marker does.
    bool Restart() {
        if (read_pos < size && in[read_pos] == 0xFF) {
            for (;;) {
                if (read_pos + 1 >= size) {
                    return false;
                }
                if (in[read_pos + 1] != 0xFF) {
                    break;
                }
                ++read_pos;
            }
        }
        if (read_pos + 2 > size) {
            return false;
        }
        // Skips the 0xFF and the code after it without checking which marker it is.
        read_pos += 2;
        dc_pred[0] = dc_pred[1] = dc_pred[2] = 0;
        // Throws away the padding bits left of the last byte, since data after a marker begin on a
        // byte boundary.
        bits_left = 0;
        bit_buffer = 0;
        marker_hit = false;
        return true;
    }

    void DecodeOne(int dc, int ac, int component, int dest) {
        DecodeBlock(dc, ac);
        // The sum is cut back to 16 bits and becomes the predictor for the next block of the same
        // component.
        block[0] = static_cast<std::int16_t>(block[0] + dc_pred[component]);
        dc_pred[component] = block[0];
        std::memcpy(mcu_coef[dest], block, sizeof block);
    }

    bool DecodeMcu() {
        // restart_pending is not cleared here; Run works it out anew after each MCU. The restart
        // must come before the first bit of the MCU is read.
        if (restart_pending && !Restart()) {
            return false;
        }
        if (hdr->frame.component_count == 1) {
            DecodeOne(hdr->scan.luma_dc_slot, hdr->scan.luma_ac_slot, 0, 0);
            // The transform and colour steps always use three components. Zero coefficients give
            // zero chroma, which leaves the picture grey.
            std::memset(mcu_coef[1], 0, sizeof mcu_coef[1]);
            std::memset(mcu_coef[2], 0, sizeof mcu_coef[2]);
        } else {
            // b runs on across components, so with 4:2:0 luma takes blocks 0 to 3 and the chroma
            // components blocks 4 and 5.
            int b = 0;
            for (int c = 0; c < 3; ++c) {
                const int dc = c == 0 ? hdr->scan.luma_dc_slot : hdr->scan.chroma_dc_slot[c - 1];
                const int ac = c == 0 ? hdr->scan.luma_ac_slot : hdr->scan.chroma_ac_slot[c - 1];
                for (int i = 0; i < hdr->frame.h_factor[c] * hdr->frame.v_factor[c]; ++i) {
                    DecodeOne(dc, ac, c, b++);
                }
            }
        }
        // An MCU that needed bits beyond the end of the data counts as failed, although its blocks
        // were filled.
        return !out_of_data;
    }

    // The index of the component's first block within the MCU: 0, 4 and 5 for 4:2:0.
    int FirstBlock(int c) const {
        int first = 0;
        for (int i = 0; i < c; ++i) {
            first += hdr->frame.h_factor[i] * hdr->frame.v_factor[i];
        }
        return first;
    }

    void Reconstruct() {
        const int w0 = hdr->frame.h_factor[0] * 8;
        for (int c = 0; c < 3; ++c) {
            for (int v = 0; v < hdr->frame.v_factor[c]; ++v) {
                for (int h = 0; h < hdr->frame.h_factor[c]; ++h) {
                    const int b = FirstBlock(c) + v * hdr->frame.h_factor[c] + h;
                    LiteralTransform(mcu_coef[b], hdr->frame.comp_quant[c], c, mcu_samples[b]);
                    for (int r = 0; r < 8; ++r) {
                        for (int k = 0; k < 8; ++k) {
                            // All three planes use the luma's row length w0, even where a chroma
                            // component fills only the top left part. ColourConvert reads them
                            // with the same length.
                            plane[c][(v * 8 + r) * w0 + h * 8 + k] = mcu_samples[b][r * 8 + k];
                        }
                    }
                }
            }
        }
    }

    void ColourConvert() {
        const int w0 = hdr->frame.h_factor[0] * 8;
        // How many luma columns one chroma sample covers. Whole-number division is enough because
        // the test suite expects the parser to refuse ratios such as 3:2.
        const int hr1 = hdr->frame.h_factor[0] / hdr->frame.h_factor[1];
        const int vr1 = hdr->frame.v_factor[0] / hdr->frame.v_factor[1];
        const int hr2 = hdr->frame.h_factor[0] / hdr->frame.h_factor[2];
        const int vr2 = hdr->frame.v_factor[0] / hdr->frame.v_factor[2];
        for (std::uint32_t i = 0; i < hdr->frame.v_factor[0] * 8u; ++i) {
            // An MCU may reach past the bottom or right edge of the picture. Those pixels are
            // dropped here, so they never enter the fit.
            if (rows_done + i >= hdr->frame.height) {
                break;
            }
            for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(w0); ++j) {
                if (mcu_x + j >= hdr->frame.width) {
                    break;
                }
                const std::int64_t Y = plane[0][i * w0 + j];
                const std::int64_t Cb = plane[1][(i / vr1) * w0 + j / hr1];
                const std::int64_t Cr = plane[2][(i / vr2) * w0 + j / hr2];
                // The factors are scaled by 256, and the shift rounds down. Chroma is already
                // centred on 0, because only luma received the level shift of 128.
                const std::int64_t bgr[3] = {(256 * Y + 411 * Cb - 29 * Cr) >> 8,
                                             (256 * Y - 159 * Cb - 220 * Cr) >> 8,
                                             (256 * Y + 18 * Cb + 367 * Cr) >> 8};
                for (int k = 0; k < 3; ++k) {
                    work[i * stride + (mcu_x + j) * 3 + k] =
                        static_cast<std::uint8_t>(std::clamp<std::int64_t>(bgr[k], 0, 255));
                }
            }
        }
    }

    bool Run() {
        if (ParseJpegHeaders({in, size}, *hdr) != PictureRefusal::kNone) {
            return false;
        }
        const std::uint32_t width = hdr->frame.width, height = hdr->frame.height;
        const Orientation orientation = ReadExifOrientation({in, size});
        ScreenFit geometry;
        geometry.Compute(width, height, orientation);
        read_pos = hdr->data_start;
        stride = width * 3;
        // Room for one row of MCUs at full picture width, reused for each band.
        work.assign(std::size_t{stride} * hdr->frame.v_factor[0] * 8, 0);
        if (orientation == Orientation::kNormal) {
            fit.Begin(width, height, geometry.fit_width, geometry.fit_height, raster);
        } else {
            turned = std::make_unique<TurnedFitter>();
            turned->Begin(orientation, width, height, geometry.fit_width, geometry.fit_height,
                          raster);
        }

        // The first MCU is decoded before the loop because the check for an unexpected marker at
        // the loop's end applies to the later ones only.
        if (!DecodeMcu()) {
            return false;
        }
        for (;;) {
            ++mcu_count;
            // True when the MCU just counted was the last of its interval, so the next DecodeMcu
            // starts with a restart. An interval of 0 means none, and testing it first avoids a
            // division by 0.
            restart_pending = hdr->restart_interval != 0 &&
                              mcu_count % hdr->restart_interval == 0;
            Reconstruct();
            ColourConvert();
            mcu_x += hdr->frame.h_factor[0] * 8u;
            if (mcu_x >= width) {
                // Forgets a marker met in the row that has just ended. The read position still
                // stands at it, so it is found again as soon as the next MCU needs another byte.
                marker_hit = false;
                mcu_x = 0;
                // The last band may be shorter than an MCU: height 50 with bands of 16 rows leaves
                // 2.
                const std::uint32_t n =
                    std::min<std::uint32_t>(hdr->frame.v_factor[0] * 8u, height - rows_done);
                for (std::uint32_t i = 0; i < n; ++i) {
                    FoldRow(work.data() + std::size_t{i} * stride, rows_done + i);
                }
                // Raised only after the band has been folded, because both FoldRow and
                // ColourConvert count from its top.
                rows_done += n;
                if (rows_done >= height) {
                    if (turned) {
                        turned->Finish();
                    } else {
                        fit.Finish();
                    }
                    // Ends as soon as all rows are there, without looking at the data that follow.
                    return true;
                }
            }
            if (!DecodeMcu()) {
                return false;
            }
            // The MCU just decoded ran into a marker and was completed with made-up one-bits. It
            // is discarded: the decoder restarts at the marker, decodes the same position again
            // and counts the interval from there.
            if (marker_hit) {
                restart_pending = true;
                mcu_count = 0;
                if (!DecodeMcu()) {
                    return false;
                }
            }
        }
    }
};

} // namespace

bool LiteralDecode(const std::vector<std::uint8_t>& jpeg, std::vector<std::uint8_t>& picture,
                   std::uint32_t& width, std::uint32_t& height, Orientation& orientation) {
    // Not returned, but still needed: Run prepares and finishes the fit even when rows go to the
    // picture, and that writes the black areas.
    std::vector<std::uint8_t> raster(800 * 480 * 3, 0);
    auto m = std::make_unique<Model>();
    m->in = jpeg.data();
    m->size = jpeg.size();
    m->raster = raster.data();
    picture.clear();
    // Sends the rows to the picture as stored. They are not turned, so the caller gets the
    // orientation separately. After a failure the picture may hold the rows decoded up to then.
    m->decoded = &picture;
    if (!m->Run()) {
        return false;
    }
    width = m->hdr->frame.width;
    height = m->hdr->frame.height;
    orientation = ReadExifOrientation(jpeg);
    return picture.size() == std::size_t{width} * height * 3;
}

// Works in a fixed order: margin colour, blending over it, crop, fit, then painting the margins.
// The colour is taken from the whole picture before any cropping, and blending comes before the
// fit so that averages are formed from finished colours.
std::vector<std::uint8_t> LiteralChoiceFit(const std::vector<std::uint8_t>& picture,
                                           const std::vector<std::uint8_t>* alpha,
                                           std::uint32_t width, std::uint32_t height,
                                           const FitChoice& choice, LiteralArea* area) {
    const auto opacity = [&](std::uint32_t x, std::uint32_t y) -> std::uint64_t {
        return alpha ? (*alpha)[std::size_t{y} * width + x] : 255;
    };
    // The margin colour, blue, green, red.
    std::uint32_t margin[3] = {choice.margin.blue, choice.margin.green, choice.margin.red};
    if (choice.margin.from_edge) {
        std::uint64_t sum[3] = {}, weight = 0;
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                // Only pixels on the outer edge count, each once, corners included. Weighting by
                // opacity keeps the hidden colour of transparent pixels out of the mean.
                if (x != 0 && y != 0 && x != width - 1 && y != height - 1) {
                    continue;
                }
                const std::uint64_t a = opacity(x, y);
                for (int k = 0; k < 3; ++k) {
                    sum[k] += picture[(std::size_t{y} * width + x) * 3 + k] * a;
                }
                weight += a;
            }
        }
        // A fully transparent edge has weight 0 and gives black.
        for (int k = 0; k < 3; ++k) {
            // The nearest whole number, halves up: floor(sum / weight + 1/2).
            margin[k] = weight == 0 ? 0
                                    : static_cast<std::uint32_t>(std::floor(
                                          static_cast<double>(sum[k]) / static_cast<double>(weight) +
                                          0.5));
        }
    }
    std::vector<std::uint8_t> laid = picture;
    if (alpha) {
        for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
            const std::uint32_t a = (*alpha)[i];
            for (int k = 0; k < 3; ++k) {
                // Adding 127 rounds to the nearest value. Opacity 255 returns the pixel unchanged
                // and 0 returns the margin colour.
                laid[i * 3 + k] = static_cast<std::uint8_t>(
                    (picture[i * 3 + k] * a + margin[k] * (255 - a) + 127) / 255);
            }
        }
    }
    std::uint32_t cx = 0, cy = 0, cw = width, ch = height;
    if (choice.mode == FitMode::kFill) {
        // The raster is 5:3, so this compares width / height with 5 / 3 without fractions. A 1000
        // x 480 picture is cut to 800 columns from column 100; a 640 x 480 one to 384 rows from
        // row 48.
        if (width * 3 > height * 5) {
            cw = (height * 5) / 3;
            cx = (width - cw) / 2;
        } else {
            ch = (width * 3) / 5;
            cy = (height - ch) / 2;
        }
    }
    std::vector<std::uint8_t> crop;
    for (std::uint32_t y = cy; y < cy + ch; ++y) {
        const auto* row = laid.data() + (std::size_t{y} * width + cx) * 3;
        crop.insert(crop.end(), row, row + std::size_t{cw} * 3);
    }
    std::vector<std::uint8_t> raster(800 * 480 * 3, 0);
    // The fitted size, as the plain fit has it.
    std::uint32_t fw = 0, fh = 0;
    // A very narrow or flat picture can lose a whole side to the crop: width 1 gives 3 / 5 = 0
    // rows. Nothing is fitted then and the raster becomes all margin.
    if (cw != 0 && ch != 0) {
        LiteralFit(crop, cw, ch, raster);
        // Reduction factors with ten fraction bits; the larger one decides the size. For 1000 x
        // 480 they are 1280 and 1024, so the result is 800 x 384.
        const std::uint32_t wf = cw * 1024 / 800, hf = ch * 1024 / 480;
        if (wf < hf) {
            fw = cw * 1024 / hf;
            fh = 480;
        } else {
            fw = 800;
            fh = ch * 1024 / wf;
        }
        // The factors are rounded down, so a size can come out too large. For 2 x 1 both are 2 and
        // the height would be 1024 / 2 = 512.
        fw = std::min(fw, 800u);
        fh = std::min(fh, 480u);
    }
    const std::uint32_t top = (480 - fh) / 2, left = (800 - fw) / 2;
    // A fitted width of 0 still fills one column, as the fit puts every pixel there, so the area
    // is at least one column wide. A fitted height of 0 shows nothing and gives an empty area.
    if (area != nullptr) {
        *area = fh == 0 ? LiteralArea{} : LiteralArea{left, top, std::max(fw, 1u), fh};
    }
    // Runs after the fit because that leaves black around the picture, which is replaced here.
    for (std::uint32_t y = 0; y < 480; ++y) {
        for (std::uint32_t x = 0; x < 800; ++x) {
            if (fh != 0 && y >= top && y < top + fh && x >= left && x < left + std::max(fw, 1u)) {
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                raster[(std::size_t{y} * 800 + x) * 3 + k] = static_cast<std::uint8_t>(margin[k]);
            }
        }
    }
    return raster;
}

bool LiteralConvert(const std::vector<std::uint8_t>& jpeg, std::vector<std::uint8_t>& raster) {
    raster.assign(800 * 480 * 3, 0);
    auto m = std::make_unique<Model>();
    m->in = jpeg.data();
    m->size = jpeg.size();
    m->raster = raster.data();
    return m->Run();
}

void LiteralFit(const std::vector<std::uint8_t>& picture, std::uint32_t width, std::uint32_t height,
                std::vector<std::uint8_t>& raster) {
    raster.assign(800 * 480 * 3, 0);
    ScreenFit geometry;
    geometry.Compute(width, height);
    auto fit = std::make_unique<Fitter>();
    fit->Begin(width, height, geometry.fit_width, geometry.fit_height, raster.data());
    for (std::uint32_t y = 0; y < height; ++y) {
        fit->FoldRow(picture.data() + std::size_t{y} * width * 3, y);
    }
    fit->Finish();
}

// Takes a stored position to its upright one. x and y must lie inside the stored picture, or the
// subtractions below wrap.
UprightPosition Upright(Orientation o, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                        std::uint32_t height) {
    const std::uint32_t right = width - 1 - x;  // from the stored right edge
    const std::uint32_t bottom = height - 1 - y; // from the stored bottom edge
    switch (o) {
    case Orientation::kNormal:
        return {x, y};
    case Orientation::kMirrored:
        return {right, y};
    case Orientation::kTurned180:
        return {right, bottom};
    case Orientation::kFlipped:
        return {x, bottom};
    case Orientation::kTransposed:
        return {y, x};
    // The stored top left pixel goes to the upright top right: for a stored 4 x 3 picture, (0, 0)
    // goes to column 2, row 0.
    case Orientation::kTurned90Clockwise:
        return {bottom, x};
    case Orientation::kTransverse:
        return {bottom, right};
    case Orientation::kTurned90Anticlockwise:
        return {y, right};
    }
    return {x, y};
}

std::vector<std::uint8_t> LiteralTurn(const std::vector<std::uint8_t>& picture, std::uint32_t width,
                                      std::uint32_t height, Orientation o) {
    const std::uint32_t upright_width = o >= Orientation::kTransposed ? height : width;
    std::vector<std::uint8_t> turned(picture.size());
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const UprightPosition u = Upright(o, x, y, width, height);
            // Every stored pixel has an upright place of its own, so the output is filled
            // completely and nothing is written twice.
            std::memcpy(&turned[(std::size_t{u.y} * upright_width + u.x) * 3],
                        &picture[(std::size_t{y} * width + x) * 3], 3);
        }
    }
    return turned;
}

// Reduces each byte to a display level: 0 to 63 for all channels in format 3, otherwise 0 to 31
// for blue and red and 0 to 63 for green. Dithering applies only inside the area, which must lie
// within the raster; margins are simply cut to their upper bits.
std::vector<std::uint8_t> LiteralLevels(const std::vector<std::uint8_t>& raster,
                                        std::uint32_t pixelFormat, DitherMode mode,
                                        const LiteralArea& area) {
    const bool deep = pixelFormat == 3;
    const int top[3] = {deep ? 63 : 31, 63, deep ? 63 : 31};
    std::vector<std::uint8_t> levels(raster.size());
    const auto inside = [&](int x, int y) {
        return mode != DitherMode::kNone && x >= static_cast<int>(area.column) &&
               x < static_cast<int>(area.column + area.width) && y >= static_cast<int>(area.row) &&
               y < static_cast<int>(area.row + area.height);
    };
    // The Bayer matrix of order 8, doubled three times from order 1.
    std::vector<std::vector<int>> bayer = {{0}};
    // Each step puts four copies of the matrix side by side, multiplied by 4 and raised by 0, 2, 3
    // and 1. The first step gives the rows 0, 2 and 3, 1.
    while (bayer.size() < 8) {
        const std::size_t n = bayer.size();
        std::vector<std::vector<int>> next(2 * n, std::vector<int>(2 * n));
        for (std::size_t y = 0; y < n; ++y) {
            for (std::size_t x = 0; x < n; ++x) {
                next[y][x] = 4 * bayer[y][x];
                next[y][x + n] = 4 * bayer[y][x] + 2;
                next[y + n][x] = 4 * bayer[y][x] + 3;
                next[y + n][x + n] = 4 * bayer[y][x] + 1;
            }
        }
        bayer = next;
    }
    // Errors are kept in units of 1/255 of a level, so no precision is lost before they are shared
    // out.
    std::vector<std::int64_t> error(raster.size(), 0);
    for (int y = 0; y < 480; ++y) {
        // Odd rows run from right to left, and the error shares are mirrored with them.
        const bool forwards = y % 2 == 0;
        for (int i = 0; i < 800; ++i) {
            const int x = forwards ? i : 799 - i;
            for (int c = 0; c < 3; ++c) {
                const std::size_t at = (std::size_t(y) * 800 + x) * 3 + c;
                const int value = raster[at];
                int level = value >> (top[c] == 63 ? 2 : 3);
                if (inside(x, y) && mode == DitherMode::kOrdered) {
                    // Thresholds run from 1 to 253, so 0 stays 0 and 255 reaches exactly the top
                    // level. Value 4 with 31 levels gives 124 and needs a threshold of at least
                    // 131, which 31 of the 64 cells have, close to the exact share of 4 * 31 /
                    // 255.
                    const int t = ((2 * bayer[y % 8][x % 8] + 1) * 255) / 128;
                    level = std::min(top[c], (value * top[c] + t) / 255);
                } else if (inside(x, y)) {
                    // The clamp keeps gathered error from asking for a level below 0 or above the
                    // top.
                    const std::int64_t wanted = std::clamp<std::int64_t>(
                        std::int64_t{value} * top[c] + error[at], 0, 255 * top[c]);
                    level = static_cast<int>((wanted + 127) / 255);
                    const std::int64_t e = wanted - std::int64_t{level} * 255;
                    const int ahead = forwards ? 1 : -1;
                    // The shares are rounded towards zero and the last takes the remainder, so
                    // together they equal e. An error of 100 splits into 43, 18, 31 and 8.
                    const std::int64_t shares[4] = {e * 7 / 16, e * 3 / 16, e * 5 / 16,
                                                    e - e * 7 / 16 - e * 3 / 16 - e * 5 / 16};
                    const int dx[4] = {ahead, -ahead, 0, ahead};
                    const int dy[4] = {0, 1, 1, 1};
                    for (int k = 0; k < 4; ++k) {
                        // A share that would fall outside the area is dropped, so the margins stay
                        // even.
                        if (inside(x + dx[k], y + dy[k])) {
                            error[(std::size_t(y + dy[k]) * 800 + x + dx[k]) * 3 + c] += shares[k];
                        }
                    }
                }
                levels[at] = static_cast<std::uint8_t>(level);
            }
        }
    }
    return levels;
}

// Writes each pixel low byte first, blue in the lowest bits. Format 3 takes three bytes, the last
// holding only the top two bits of red; otherwise a pixel takes two bytes. Blue 3, green 2, red 1
// in the short form is 2048 + 64 + 3 = 2115, written as 0x43, 0x08.
std::vector<std::uint8_t> LiteralPack(const std::vector<std::uint8_t>& levels,
                                      std::uint32_t pixelFormat) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 2 < levels.size(); i += 3) {
        const std::uint32_t b = levels[i], g = levels[i + 1], r = levels[i + 2];
        if (pixelFormat == 3) {
            const std::uint32_t v = b + 64 * g + 4096 * r;
            out.push_back(static_cast<std::uint8_t>(v & 0xFF));
            out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
            out.push_back(static_cast<std::uint8_t>(v >> 16));
        } else {
            const std::uint32_t v = r * 2048 + g * 32 + b;
            out.push_back(static_cast<std::uint8_t>(v & 0xFF));
            out.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    }
    return out;
}

} // namespace glintwell::test
