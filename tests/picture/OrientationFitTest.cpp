// Pictures stored turned or mirrored: the raster is exactly the plain fit of the picture
// turned upright first, for the fit alone and for whole conversions, in all eight
// orientations, reduced and enlarged.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "CPictureConverter.h"
#include "ExifOrientation.h"
#include "ExifSegment.h"
#include "JpegFixture.h"
#include "LiteralModel.h"

namespace glintwell::test {
namespace {

using Picture = std::vector<std::uint8_t>; // rows of blue, green, red pixels
using Raster = std::vector<std::uint8_t>;

constexpr Orientation kAll[] = {
    Orientation::kNormal,     Orientation::kMirrored,
    Orientation::kTurned180,  Orientation::kFlipped,
    Orientation::kTransposed, Orientation::kTurned90Clockwise,
    Orientation::kTransverse, Orientation::kTurned90Anticlockwise,
};

bool Swaps(Orientation o) {
    return o >= Orientation::kTransposed;
}

// Where the first difference between two rasters lies ("" when they are equal).
std::string FirstDifference(const Raster& a, const Raster& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) {
            const std::size_t pixel = i / 3;
            return "column " + std::to_string(pixel % kScreenWidth) + ", row " +
                   std::to_string(pixel / kScreenWidth) + ": " + std::to_string(a[i]) +
                   " instead of " + std::to_string(b[i]);
        }
    }
    return a.size() == b.size() ? "" : "sizes differ";
}

// The stored picture folded by ScreenFit in the given orientation, in runs of 16 stored
// rows as the converter gives them.
Raster FitStored(const Picture& pic, std::uint32_t w, std::uint32_t h, Orientation o) {
    Raster raster(kRasterBytes, 0xEE);
    auto fit = std::make_unique<ScreenFit>();
    fit->Compute(w, h, o);
    std::vector<std::uint16_t> sums(std::size_t{w} * 3);
    fit->Begin(raster.data(), sums.data());
    std::vector<std::uint8_t> rows(std::size_t{w} * 3 * 16);
    for (std::uint32_t y = 0; y < h; y += 16) {
        const std::uint32_t n = std::min(16u, h - y);
        for (std::uint32_t i = 0; i < n; ++i) {
            for (std::uint32_t x = 0; x < w; ++x) {
                for (std::uint32_t k = 0; k < 3; ++k) {
                    rows[(i * 3 + k) * std::size_t{w} + x] =
                        pic[((y + i) * std::size_t{w} + x) * 3 + k];
                }
            }
        }
        fit->FoldRows(rows.data(), n, y);
    }
    fit->Finish();
    return raster;
}

// The plain rules: turn the picture upright, then fit it as it is.
Raster TurnThenFit(const Picture& pic, std::uint32_t w, std::uint32_t h, Orientation o) {
    Raster raster;
    LiteralFit(LiteralTurn(pic, w, h, o), Swaps(o) ? h : w, Swaps(o) ? w : h, raster);
    return raster;
}

TEST(OrientationFitTest, FitOfEveryOrientationIsThePlainFitOfTheUprightPicture) {
    struct Size {
        std::uint32_t w, h;
    };
    // Reduced both ways, enlarged both ways, enlarged along one axis only, very narrow
    // (a fitted width or height of 0), and one that reduces only when turned.
    const Size sizes[] = {{1283, 861}, {37, 23},  {799, 479}, {479, 799}, {1001, 3},
                          {3, 1001},   {1, 2000}, {2000, 1},  {701, 101}};
    std::mt19937 rng(17);
    for (const Size& s : sizes) {
        Picture pic(std::size_t{s.w} * s.h * 3);
        for (std::uint8_t& b : pic) {
            b = static_cast<std::uint8_t>(rng());
        }
        for (const Orientation o : kAll) {
            SCOPED_TRACE(::testing::Message()
                         << s.w << "x" << s.h << ", orientation " << static_cast<int>(o));
            const Raster ours = FitStored(pic, s.w, s.h, o);
            const Raster plain = TurnThenFit(pic, s.w, s.h, o);
            ASSERT_EQ(FirstDifference(ours, plain), "");
        }
    }
}

// Blocks with a few AC coefficients, for pictures with texture.
void Textured(int c, int bx, int by, std::int16_t* zz) {
    std::mt19937 rng(static_cast<std::uint32_t>(bx * 7919 + by * 104729 + c * 31));
    DcOnly(zz, static_cast<int>(rng() % 201) - 100);
    const int n = static_cast<int>(rng() % 6);
    for (int i = 0; i < n; ++i) {
        const int k = 1 + static_cast<int>(rng() % 63);
        zz[k] = static_cast<std::int16_t>(static_cast<int>(rng() % 61) - 30);
    }
}

Bytes Textured420(std::uint16_t w, std::uint16_t h) {
    JpegSpec spec;
    spec.width = w;
    spec.height = h;
    spec.comps = {ComponentSpec{1, 2, 2, 0, 0, 0}, ComponentSpec{2, 1, 1, 1, 1, 1},
                  ComponentSpec{3, 1, 1, 1, 1, 1}};
    spec.quant = {3, 5, 7};
    spec.coefs = Textured;
    return Encode(spec);
}

Raster Convert(const Bytes& jpeg) {
    Raster raster(kRasterBytes, 0xEE);
    auto converter = std::make_unique<CPictureConverter>();
    EXPECT_TRUE(converter->Convert(jpeg, raster));
    return raster;
}

// The decoded picture, read back from the raster of a picture that is enlarged both ways
// when shown as stored: every picture pixel then shows in at least one raster pixel.
Picture DecodedPicture(const Bytes& jpeg, std::uint32_t w, std::uint32_t h) {
    ScreenFit fit;
    fit.Compute(w, h);
    EXPECT_TRUE(w < fit.fit_width && h < fit.fit_height) << "not enlarged both ways";
    const std::uint32_t top = (kScreenHeight - fit.fit_height) / 2;
    const std::uint32_t start = (kScreenWidth - fit.fit_width) / 2;
    const Raster raster = Convert(jpeg);
    Picture pic(std::size_t{w} * h * 3);
    for (std::uint32_t y = 0; y < h; ++y) {
        // The first fitted row (column) that shows picture row y (column x).
        const auto row =
            static_cast<std::uint32_t>((std::uint64_t{y} * fit.fit_height + h - 1) / h);
        for (std::uint32_t x = 0; x < w; ++x) {
            const auto col =
                static_cast<std::uint32_t>((std::uint64_t{x} * fit.fit_width + w - 1) / w);
            const std::size_t at = (top + row) * kRasterRowBytes + (start + col) * 3;
            std::copy_n(&raster[at], 3, &pic[(std::size_t{y} * w + x) * 3]);
        }
    }
    return pic;
}

TEST(OrientationFitTest, ConvertedPicturesAreTheDecodedPictureTurnedThenFitted) {
    // 37 x 23 is enlarged in every orientation; 701 x 101 is enlarged as stored and
    // reduced both ways when its axes are exchanged.
    const std::pair<std::uint16_t, std::uint16_t> sizes[] = {{37, 23}, {701, 101}};
    for (const auto& [w, h] : sizes) {
        const Bytes jpeg = Textured420(w, h);
        const Picture decoded = DecodedPicture(jpeg, w, h);
        for (const bool big : {false, true}) {
            for (const Orientation o : kAll) {
                SCOPED_TRACE(::testing::Message()
                             << w << "x" << h << ", orientation " << static_cast<int>(o)
                             << (big ? ", big-endian" : ", little-endian"));
                ExifSpec exif;
                exif.orientation = static_cast<std::uint16_t>(o);
                exif.big_endian = big;
                const Raster ours = Convert(WithSegment(jpeg, ExifSegment(exif)));
                ASSERT_EQ(FirstDifference(ours, TurnThenFit(decoded, w, h, o)), "");
            }
        }
    }
}

TEST(OrientationFitTest, LargeTurnedPicturesMatchTheRulesOnOneAndTwoThreads) {
    // Large enough for two threads; both dimensions odd and reduced.
    const Bytes jpeg = Textured420(1367, 769);
    for (const Orientation o : kAll) {
        SCOPED_TRACE(::testing::Message() << "orientation " << static_cast<int>(o));
        ExifSpec exif;
        exif.orientation = static_cast<std::uint16_t>(o);
        exif.big_endian = o == Orientation::kTurned90Clockwise;
        const Bytes file = WithSegment(jpeg, ExifSegment(exif));
        Raster rules;
        ASSERT_TRUE(LiteralConvert(file, rules));
        for (const unsigned threads : {1u, 2u}) {
            Raster ours(kRasterBytes, 0xEE);
            auto converter = std::make_unique<CPictureConverter>();
            converter->SetThreads(threads);
            ASSERT_TRUE(converter->Convert(file, ours));
            EXPECT_EQ(FirstDifference(ours, rules), "") << threads << " threads";
        }
    }
}

} // namespace
} // namespace glintwell::test
