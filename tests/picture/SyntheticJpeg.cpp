/*
 * Paints a landscape from arithmetic alone and compresses it in memory with libjpeg. For each
 * pixel, the scene function mixes sky, clouds, a disc and ground with noise and leaves float
 * colours, which the compression loop rounds to bytes and hands over a row at a time. Noise comes
 * from a hash of position and seed, so no generator state passes between pixels and a pixel's
 * value doesn't depend on drawing order.
 */
#include "SyntheticJpeg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace glintwell::testing {
namespace {

std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    // Unsigned arithmetic makes overflow wrap, which the mixing relies on. The shifts fold high
    // bits downwards because the callers keep only the low 16.
    std::uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// -1 .. 1
float Grain(int x, int y, unsigned seed) {
    return static_cast<float>(Hash(x, y, seed) & 0xFFFF) / 32767.5f - 1.0f;
}

// Smooth noise in 0 .. 1 with features of about `cell` pixels.
float ValueNoise(int x, int y, int cell, unsigned seed) {
    // Blends the hashed values of the four surrounding grid corners. With cell 16, x = 20 gives cx
    // = 1 and tx = 0.25, a quarter of the way from corner 1 to corner 2. Adjacent cells share
    // corners, so no seams appear. The cell must not be zero.
    const int cx = x / cell, cy = y / cell;
    const float tx = static_cast<float>(x % cell) / cell, ty = static_cast<float>(y % cell) / cell;
    auto corner = [&](int i, int j) {
        return static_cast<float>(Hash(cx + i, cy + j, seed) & 0xFFFF) / 65535.0f;
    };
    const float top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * tx;
    const float bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * tx;
    return top + (bottom - top) * ty;
}

std::uint8_t ToByte(float v) {
    // Clamped before narrowing, so 260 becomes 255 instead of wrapping to 4.
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 255));
}

// Draws one pixel of the landscape.
void ScenePixel(const SyntheticJpegOptions& o, int x, int y, float& r, float& g, float& b) {
    constexpr float kTwoPi = 6.2831853f;
    const float fx = o.width > 1 ? static_cast<float>(x) / (o.width - 1) : 0.0f;
    const float fy = o.height > 1 ? static_cast<float>(y) / (o.height - 1) : 0.0f;
    // The two waves keep this within 0.48 to 0.68, so the division by it below cannot hit zero.
    const float horizon = 0.58f + 0.07f * std::sin(fx * kTwoPi * 1.3f + o.seed) +
                          0.03f * std::sin(fx * kTwoPi * 4.1f);
    const float detail = static_cast<float>(o.detail);
    if (fy < horizon) {
        const float t = fy / horizon;
        r = 80 + 110 * t;
        g = 115 + 70 * t;
        b = 185 - 30 * t;
        // Clouds.
        if (o.detail > 0) {
            // The minimum of 4 keeps the cell from reaching zero in pictures under 24 pixels wide.
            const float c = ValueNoise(x, y, std::max(4, o.width / 24), o.seed + 7);
            const float k = std::max(0.0f, c - 0.55f) * 1.6f;
            r += (215 - r) * k;
            g += (215 - g) * k;
            b += (220 - b) * k;
        }
        const float sx = o.width * 0.72f, sy = o.height * 0.26f;
        const float sr = std::min(o.width, o.height) * 0.14f + 0.5f;
        const float dx = x - sx, dy = y - sy;
        // This cheap box test spares most pixels the square root.
        if (std::fabs(dx) < sr + 3 && std::fabs(dy) < sr + 3) {
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d < sr + 3) {
                // Full colour inside the radius, then a 3-pixel fade: 1.5 pixels outside it, k is
                // 0.5.
                const float k = d <= sr ? 1.0f : (sr + 3 - d) / 3;
                r += (225 - r) * k;
                g += (195 - g) * k;
                b += (120 - b) * k;
            }
        }
    } else {
        const float t = (fy - horizon) / (1 - horizon + 0.0001f);
        r = 70 + 40 * t;
        g = 125 - 45 * t;
        b = 65 + 10 * t;
        if (o.detail > 0) {
            // Leaves: coarse and fine blotches.
            const float coarse = ValueNoise(x, y, 16, o.seed + 1) - 0.5f;
            const float fine = ValueNoise(x, y, 3, o.seed + 2) - 0.5f;
            // Each noise term spans -0.5 to 0.5, so v stays within 16 times detail either way.
            const float v = detail * (18 * coarse + 14 * fine);
            r += v * 0.8f;
            g += v;
            b += v * 0.5f;
        }
    }
    const float n = (2 + 2 * detail) * Grain(x, y, o.seed);
    r += n;
    g += n;
    b += n;
}

void WriteToMemory(const SyntheticJpegOptions& o, unsigned char** buffer, unsigned long* size) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr); // a compression error here is a bug in the caller: exits
    jpeg_create_compress(&cinfo);
    // Given a null buffer, libjpeg allocates the output itself and the caller must free it.
    jpeg_mem_dest(&cinfo, buffer, size);

    cinfo.image_width = static_cast<JDIMENSION>(o.width);
    cinfo.image_height = static_cast<JDIMENSION>(o.height);
    cinfo.input_components = o.grey ? 1 : 3;
    cinfo.in_color_space = o.grey ? JCS_GRAYSCALE : JCS_RGB;
    // Needs the input colour space set above, and resets the other parameters, so every setting
    // below must come after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, o.quality, TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.optimize_coding = o.optimize_tables ? TRUE : FALSE;
    cinfo.restart_interval = o.restart_mcus;
    if (!o.grey) {
        cinfo.comp_info[0].h_samp_factor = o.h_samp;
        cinfo.comp_info[0].v_samp_factor = o.v_samp;
        for (int c = 1; c < 3; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);

    std::vector<JSAMPLE> row(static_cast<std::size_t>(o.width) * cinfo.input_components);
    for (int y = 0; y < o.height; ++y) {
        for (int x = 0; x < o.width; ++x) {
            float r, g, b;
            ScenePixel(o, x, y, r, g, b);
            if (o.grey) {
                row[x] = ToByte(0.299f * r + 0.587f * g + 0.114f * b);
            } else {
                row[3 * x] = ToByte(r);
                row[3 * x + 1] = ToByte(g);
                row[3 * x + 2] = ToByte(b);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Flushes the remaining data and stores the final buffer and size; destroying the compressor
    // leaves that buffer alive.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
}

} // namespace

std::vector<std::uint8_t> MakeSyntheticJpeg(const SyntheticJpegOptions& options) {
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    WriteToMemory(options, &buffer, &size);
    std::vector<std::uint8_t> jpeg(buffer, buffer + size);
    std::free(buffer);
    return jpeg;
}

} // namespace glintwell::testing
