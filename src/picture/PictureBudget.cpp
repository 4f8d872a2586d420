// The limits that tie what a picture may cost to the size of its file.

#include "PictureBudget.h"

#include <algorithm>

namespace glintwell {

// Turns the facts read from a picture's structure into byte counts without touching pixel data.
// The allowance grows with the coded bytes between a floor and a cap, and a PNG first has its
// claimed rows tested against what its data could inflate to. The remaining functions estimate
// what decoding holds. Nothing here keeps state or allocates.
std::uint64_t WorkingBytesAllowed(std::uint64_t coded_bytes) {
    const std::uint64_t most = kMaxWorkingBytes / kWorkingBytesPerFileByte;
    // Capping the input at 2^21 before multiplying keeps the product within 1 GiB, so it cannot
    // overflow. 1,000,000 coded bytes give 512,000,000; 100,000 give 51,200,000 and are raised to
    // the floor.
    const std::uint64_t grown = std::min(coded_bytes, most) * kWorkingBytesPerFileByte;
    return std::min(kMaxWorkingBytes, std::max(kFreeWorkingBytes, grown));
}

std::uint64_t PngInflatedBytes(const PictureFacts& facts) {
    // Samples per pixel by colour type: grey, -, RGB, palette, grey and alpha, -, RGBA.
    static constexpr std::uint8_t kSamples[7] = {1, 0, 3, 1, 2, 0, 4};
    const std::uint64_t bits = std::uint64_t{facts.precision} *
                               (facts.components < 7 ? kSamples[facts.components] : 4);
    constexpr std::uint64_t kMost = ~std::uint64_t{0};
    // Rows of `width` pixels, `rows` of them; widths and heights are below 2^32, so a row
    // takes below 2^38 bytes.
    const auto pass = [bits](std::uint64_t width, std::uint64_t rows) -> std::uint64_t {
        // An empty pass has no rows, so it adds no filter bytes either.
        if (width == 0 || rows == 0)
            return 0;
        const std::uint64_t row = 1 + (width * bits + 7) / 8;
        // Dividing first detects overflow before it happens; `row` is at least 1.
        return rows > kMost / row ? kMost : rows * row;
    };
    const std::uint64_t w = facts.width;
    const std::uint64_t h = facts.height;
    if (!facts.interlaced)
        return pass(w, h);
    // Adam7: each pass's first column and row, and its steps.
    static constexpr std::uint8_t kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8},
                                                 {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2},
                                                 {0, 1, 1, 2}};
    std::uint64_t total = 0;
    for (const auto& p : kPass) {
        // Counts columns rounding up; the comparison stops the unsigned subtraction from wrapping.
        // For the second pass, width 5 gives (5 - 4 + 7) / 8 = 1 and width 4 gives 0.
        const std::uint64_t across = w > p[0] ? (w - p[0] + p[2] - 1) / p[2] : 0;
        const std::uint64_t down = h > p[1] ? (h - p[1] + p[3] - 1) / p[3] : 0;
        const std::uint64_t bytes = pass(across, down);
        total = bytes > kMost - total ? kMost : total + bytes;
    }
    return total;
}

std::uint64_t WorkingBytesAllowed(const PictureFacts& facts) {
    // The size check comes before the product, keeping it far below 2^64, so a saturated row count
    // always fails the test.
    if (facts.format == PictureFormat::kPng &&
        facts.coded_bytes <= kMaxWorkingBytes &&
        PngInflatedBytes(facts) <= facts.coded_bytes * kDeflateMostExpansion)
        return kMaxWorkingBytes;
    return WorkingBytesAllowed(facts.coded_bytes);
}

std::uint64_t JpegCoefficientBytes(const PictureFacts& facts) {
    // Starting at 1 keeps the divisors below non-zero even when every sampling factor is 0.
    std::uint32_t h_max = 1, v_max = 1;
    const std::uint32_t count = std::min<std::uint32_t>(facts.components, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        h_max = std::max<std::uint32_t>(h_max, facts.sampling[i] >> 4);
        v_max = std::max<std::uint32_t>(v_max, facts.sampling[i] & 15);
    }
    const std::uint64_t mcus_across = (std::uint64_t{facts.width} + 8 * h_max - 1) / (8 * h_max);
    const std::uint64_t mcus_down = (std::uint64_t{facts.height} + 8 * v_max - 1) / (8 * v_max);
    std::uint64_t blocks = 0;
    for (std::uint32_t i = 0; i < facts.components; ++i) {
        // Components beyond the fourth are counted as fully sampled.
        const std::uint32_t h = i < 4 ? std::max(1, facts.sampling[i] >> 4) : h_max;
        const std::uint32_t v = i < 4 ? std::max(1, facts.sampling[i] & 15) : v_max;
        blocks += mcus_across * h * mcus_down * v;
    }
    // A 100 x 100 picture sampled 2x2, 1x1, 1x1 has 7 x 7 MCUs of 6 blocks: 294 blocks, 37,632
    // bytes.
    return blocks * 128;
}

bool JpegHeldWhole(const PictureFacts& facts) {
    const std::uint8_t m = facts.frame_marker;
    const bool progressive = m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE;
    return progressive || facts.first_scan_components < facts.components;
}

std::uint64_t DecodedPictureBytes(const PictureFacts& facts, std::uint32_t bytes_per_pixel) {
    // Widening the first factor makes the whole product 64-bit; 40,000 x 30,000 x 4 already
    // exceeds 32 bits.
    return std::uint64_t{facts.width} * facts.height * bytes_per_pixel;
}

} // namespace glintwell
