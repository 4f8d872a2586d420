// The chosen fit and margin colour against the plain rules taken one after another on
// whole pictures (LiteralChoiceFit): the whole picture or its centre filling the screen,
// margins black, white, any colour or the picture's edge colour, transparency laid on the
// margin colour; for rows from the platform's decoders and for our own decoder on one and
// two threads, in every orientation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CPictureConverter.h"
#include "DecodedRowFit.h"
#include "ExifSegment.h"
#include "FitChoice.h"
#include "JpegFixture.h"
#include "LiteralModel.h"
#include "ScreenRaster.h"

namespace glintwell::test {
namespace {

using Raster = std::vector<std::uint8_t>;

constexpr Orientation kAll[] = {
    Orientation::kNormal,     Orientation::kMirrored,
    Orientation::kTurned180,  Orientation::kFlipped,
    Orientation::kTransposed, Orientation::kTurned90Clockwise,
    Orientation::kTransverse, Orientation::kTurned90Anticlockwise,
};

const MarginColour kMargins[] = {
    MarginColour{},                     // black
    MarginColour{false, 255, 255, 255}, // white
    MarginColour{false, 200, 144, 30},  // #1E90C8
    MarginColour{true, 0, 0, 0},        // the edge
};

std::string Describe(const FitChoice& c) {
    return FitModeText(c.mode) + " on " + MarginColourText(c.margin);
}

// Where the first difference between two rasters lies ("" when they are equal).
std::string FirstDifference(const Raster& a, const Raster& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) {
            const std::size_t pixel = i / 3;
            return "column " + std::to_string(pixel % kScreenWidth) + ", row " +
                   std::to_string(pixel / kScreenWidth) + ", byte " + std::to_string(i % 3) + ": " +
                   std::to_string(a[i]) + " instead of " + std::to_string(b[i]);
        }
    }
    return a.size() == b.size() ? "" : "sizes differ";
}

bool Swaps(Orientation o) {
    return o >= Orientation::kTransposed;
}

// A stored picture: blue, green, red pixels and an alpha byte a pixel.
struct Stored {
    std::uint32_t w = 0, h = 0;
    std::vector<std::uint8_t> bgr, alpha;
};

Stored Noise(std::uint32_t w, std::uint32_t h, std::mt19937& rng) {
    Stored s{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 3),
             std::vector<std::uint8_t>(std::size_t{w} * h)};
    for (std::uint8_t& b : s.bgr) {
        b = static_cast<std::uint8_t>(rng());
    }
    for (std::uint8_t& a : s.alpha) {
        // Fully transparent, fully opaque and in between, all common.
        const std::uint32_t r = rng() % 4;
        a = r == 0 ? 0 : r == 1 ? 255 : static_cast<std::uint8_t>(rng());
    }
    return s;
}

// The rules: the picture turned upright, then the choice taken on it.
Raster Rules(const Stored& s, Orientation o, bool with_alpha, const FitChoice& choice) {
    const std::vector<std::uint8_t> upright = LiteralTurn(s.bgr, s.w, s.h, o);
    std::vector<std::uint8_t> alpha_pixels(s.alpha.size() * 3);
    for (std::size_t i = 0; i < s.alpha.size(); ++i) {
        alpha_pixels[i * 3] = s.alpha[i];
    }
    const std::vector<std::uint8_t> turned_alpha = LiteralTurn(alpha_pixels, s.w, s.h, o);
    std::vector<std::uint8_t> alpha(s.alpha.size());
    for (std::size_t i = 0; i < alpha.size(); ++i) {
        alpha[i] = turned_alpha[i * 3];
    }
    const std::uint32_t uw = Swaps(o) ? s.h : s.w, uh = Swaps(o) ? s.w : s.h;
    return LiteralChoiceFit(upright, with_alpha ? &alpha : nullptr, uw, uh, choice);
}

// The stored rows handed to DecodedRowFit as a platform decoder would, a few at a time,
// red first; with transparency whose margin comes from the edge, once more on the edge
// colour, as the conversion does.
Raster FitRows(const Stored& s, Orientation o, bool with_alpha, FitChoice choice) {
    Raster raster(kRasterBytes, 0xEE);
    const std::uint32_t bpp = with_alpha ? 4 : 3;
    std::vector<std::uint8_t> rows(std::size_t{s.w} * s.h * bpp);
    for (std::size_t i = 0; i < std::size_t{s.w} * s.h; ++i) {
        rows[i * bpp] = s.bgr[i * 3 + 2];
        rows[i * bpp + 1] = s.bgr[i * 3 + 1];
        rows[i * bpp + 2] = s.bgr[i * 3];
        if (with_alpha) {
            rows[i * bpp + 3] = s.alpha[i];
        }
    }
    for (int pass = 0; pass < 2; ++pass) {
        auto fit = std::make_unique<DecodedRowFit>();
        EXPECT_EQ(fit->Begin(s.w, s.h, with_alpha ? RowLayout::kRgba : RowLayout::kRgb,
                             raster.data(), o, choice),
                  DecodedRowFit::Start::kOk);
        const std::size_t stride = std::size_t{s.w} * bpp;
        for (std::uint32_t y = 0; y < s.h; y += 7) {
            fit->AddRows(rows.data() + y * stride, stride, std::min(7u, s.h - y));
        }
        EXPECT_TRUE(fit->Finish());
        if (!fit->TransparencyOnEdge()) {
            break;
        }
        EXPECT_EQ(pass, 0);
        choice.margin = fit->EdgeColour();
    }
    return raster;
}

TEST(FitChoiceTest, RowsFromOtherDecodersFollowTheRulesForEveryChoice) {
    struct Size {
        std::uint32_t w, h;
    };
    // Wide, tall, exactly 5:3, reduced one way and enlarged the other, tiny, and one whose
    // fill crop is no row at all.
    const Size sizes[] = {{961, 323}, {251, 677}, {1000, 600}, {701, 101},
                          {5, 3},     {3, 2},     {2, 7},      {1, 4}};
    // Every size meets every orientation and both fits; the margin colours take turns, so
    // that each colour meets each fit, orientation and alpha on several sizes.
    std::mt19937 rng(27);
    for (std::size_t si = 0; si < std::size(sizes); ++si) {
        const Size& size = sizes[si];
        const Stored s = Noise(size.w, size.h, rng);
        for (std::size_t oi = 0; oi < std::size(kAll); ++oi) {
            const Orientation o = kAll[oi];
            for (const FitMode mode : {FitMode::kFit, FitMode::kFill}) {
                const MarginColour& margin =
                    kMargins[(si + oi + (mode == FitMode::kFill)) % std::size(kMargins)];
                for (const bool alpha : {false, true}) {
                    // Transparency on black, white and the edge.
                    if (alpha && margin == kMargins[2]) {
                        continue;
                    }
                    const FitChoice choice{mode, margin};
                    SCOPED_TRACE(::testing::Message()
                                 << size.w << "x" << size.h << ", orientation "
                                 << static_cast<int>(o) << ", " << Describe(choice)
                                 << (alpha ? ", with alpha" : ""));
                    ASSERT_EQ(
                        FirstDifference(FitRows(s, o, alpha, choice), Rules(s, o, alpha, choice)),
                        "");
                }
            }
        }
    }
}

TEST(FitChoiceTest, TransparencyIsLaidOnWhite) {
    // 500 x 300 fills the screen exactly: the left half transparent red, the right half
    // opaque blue, half-transparent green on the last row.
    Stored s{500, 300, std::vector<std::uint8_t>(500 * 300 * 3),
             std::vector<std::uint8_t>(500 * 300)};
    for (std::uint32_t y = 0; y < 300; ++y) {
        for (std::uint32_t x = 0; x < 500; ++x) {
            const std::size_t i = std::size_t{y} * 500 + x;
            const bool left = x < 250;
            s.bgr[i * 3] = left ? 0 : 255;
            s.bgr[i * 3 + 2] = left ? 255 : 0;
            s.alpha[i] = left ? 0 : 255;
        }
    }
    const FitChoice white{FitMode::kFit, MarginColour{false, 255, 255, 255}};
    const Raster raster = FitRows(s, Orientation::kNormal, true, white);
    const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = &raster[y * kRasterRowBytes + x * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(pixel(100, 240), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(pixel(700, 240), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(FirstDifference(raster, Rules(s, Orientation::kNormal, true, white)), "");
}

TEST(FitChoiceTest, EdgeColourIsTheMeanOfTheOutermostRing) {
    // A 300 x 100 picture (wide: margins above and below) with a one-pixel border of
    // (blue 10, green 120, red 250) on top, bottom and left and (blue 11, ...) on the
    // right, noise inside. The ring has 796 pixels, 99 of them (the right column below
    // the top row) with blue 11: a mean of 10.124..., and the corners counted once.
    std::mt19937 rng(5);
    Stored s = Noise(300, 100, rng);
    for (std::uint32_t y = 0; y < 100; ++y) {
        for (std::uint32_t x = 0; x < 300; ++x) {
            if (x == 0 || y == 0 || x == 299 || y == 99) {
                std::uint8_t* p = &s.bgr[(std::size_t{y} * 300 + x) * 3];
                p[0] = (x == 299 && y != 0) ? 11 : 10;
                p[1] = 120;
                p[2] = 250;
            }
        }
    }
    for (const Orientation o : kAll) {
        for (const FitMode mode : {FitMode::kFit, FitMode::kFill}) {
            SCOPED_TRACE(::testing::Message()
                         << "orientation " << static_cast<int>(o) << ", " << FitModeText(mode));
            const Raster raster = FitRows(s, o, false, {mode, MarginColour{true, 0, 0, 0}});
            if (mode == FitMode::kFit) {
                // The top-left and bottom-right raster pixels are margin.
                for (const std::size_t at : {std::size_t{0}, kRasterBytes - 3}) {
                    EXPECT_EQ(raster[at], 10);
                    EXPECT_EQ(raster[at + 1], 120);
                    EXPECT_EQ(raster[at + 2], 250);
                }
            }
            EXPECT_EQ(FirstDifference(raster, Rules(s, o, false, {mode, {true, 0, 0, 0}})), "");
        }
    }
    // With the right column of blue 255 the mean blue is (697 x 10 + 99 x 255) / 796 =
    // 40.47...: 40.
    for (std::uint32_t y = 1; y < 100; ++y) {
        s.bgr[(std::size_t{y} * 300 + 299) * 3] = 255;
    }
    const Raster raster = FitRows(s, Orientation::kNormal, false, {FitMode::kFit, {true, 0, 0, 0}});
    EXPECT_EQ(raster[0], 40);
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

Bytes TexturedJpeg(std::uint16_t w, std::uint16_t h, bool subsampled) {
    JpegSpec spec;
    spec.width = w;
    spec.height = h;
    const std::uint8_t f = subsampled ? 2 : 1;
    spec.comps = {ComponentSpec{1, f, f, 0, 0, 0}, ComponentSpec{2, 1, 1, 1, 1, 1},
                  ComponentSpec{3, 1, 1, 1, 1, 1}};
    spec.quant = {3, 5, 7};
    spec.coefs = Textured;
    return Encode(spec);
}

TEST(FitChoiceTest, OurDecoderFollowsTheRulesForEveryChoiceOnOneAndTwoThreads) {
    struct Case {
        std::uint16_t w, h;
        bool subsampled;
    };
    // Wide 4:2:0, tall 4:4:4, exactly 5:3 and tiny (two threads are asked for, whatever
    // the size).
    const Case cases[] = {{1023, 301, true}, {211, 653, false}, {500, 300, true}, {7, 3, false}};
    for (std::size_t ci = 0; ci < std::size(cases); ++ci) {
        const Case& c = cases[ci];
        const Bytes plain = TexturedJpeg(c.w, c.h, c.subsampled);
        for (std::size_t oi = 0; oi < std::size(kAll); ++oi) {
            const Orientation o = kAll[oi];
            ExifSpec exif;
            exif.orientation = static_cast<std::uint16_t>(o);
            const Bytes jpeg =
                o == Orientation::kNormal ? plain : WithSegment(plain, ExifSegment(exif));
            std::vector<std::uint8_t> decoded;
            std::uint32_t w = 0, h = 0;
            Orientation read = Orientation::kNormal;
            ASSERT_TRUE(LiteralDecode(jpeg, decoded, w, h, read));
            ASSERT_EQ(read, o);
            const std::vector<std::uint8_t> upright = LiteralTurn(decoded, w, h, o);
            const std::uint32_t uw = Swaps(o) ? h : w, uh = Swaps(o) ? w : h;
            for (const FitMode mode : {FitMode::kFit, FitMode::kFill}) {
                // The margin colours take turns, as above.
                const MarginColour& margin =
                    kMargins[(ci + oi + (mode == FitMode::kFill)) % std::size(kMargins)];
                const FitChoice choice{mode, margin};
                const Raster rules = LiteralChoiceFit(upright, nullptr, uw, uh, choice);
                for (const unsigned threads : {1u, 2u}) {
                    SCOPED_TRACE(::testing::Message()
                                 << c.w << "x" << c.h << (c.subsampled ? " 4:2:0" : " 4:4:4")
                                 << ", orientation " << static_cast<int>(o) << ", "
                                 << Describe(choice) << ", " << threads << " threads");
                    Raster ours(kRasterBytes, 0xEE);
                    auto converter = std::make_unique<CPictureConverter>();
                    converter->SetThreads(threads);
                    converter->SetFit(choice);
                    ASSERT_TRUE(converter->Convert(jpeg, ours));
                    ASSERT_EQ(FirstDifference(ours, rules), "");
                }
            }
        }
    }
}

TEST(FitChoiceTest, TheDefaultIsTodaysFitOnBlack) {
    const Bytes jpeg = TexturedJpeg(1023, 301, true);
    Raster before(kRasterBytes), chosen(kRasterBytes, 0xEE);
    ASSERT_TRUE(LiteralConvert(jpeg, before));
    auto converter = std::make_unique<CPictureConverter>();
    converter->SetFit({FitMode::kFit, MarginColour{}});
    ASSERT_TRUE(converter->Convert(jpeg, chosen));
    EXPECT_EQ(FirstDifference(chosen, before), "");
}

TEST(FitChoiceTest, ChoicesReadAndWriteAsText) {
    EXPECT_EQ(ParseFitMode("fit"), FitMode::kFit);
    EXPECT_EQ(ParseFitMode("fill"), FitMode::kFill);
    for (const char* bad : {"", "Fill", "stretch", "fit "}) {
        EXPECT_FALSE(ParseFitMode(bad)) << bad;
    }
    EXPECT_EQ(ParseMarginColour("#1e90C8"), (MarginColour{false, 0xC8, 0x90, 0x1E}));
    EXPECT_EQ(ParseMarginColour("white"), (MarginColour{false, 255, 255, 255}));
    EXPECT_EQ(ParseMarginColour("edge"), (MarginColour{true, 0, 0, 0}));
    for (const char* bad : {"", "#12345", "#1234567", "1E90C8", "#1E90CG", "Black", "red"}) {
        EXPECT_FALSE(ParseMarginColour(bad)) << bad;
    }
    for (const char* text : {"black", "white", "edge", "#1E90C8", "#000001"}) {
        EXPECT_EQ(MarginColourText(*ParseMarginColour(text)), text);
    }
    EXPECT_EQ(MarginColourText(*ParseMarginColour("#ffffff")), "white");
}

} // namespace
} // namespace glintwell::test
