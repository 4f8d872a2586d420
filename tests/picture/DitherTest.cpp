// The dither choice: the splash image against the plain model of each mode (LiteralLevels)
// for our decoder and for rows from other decoders, in both pixel formats, both fits and
// every orientation; flat areas keeping their intensity, full-intensity pictures and the
// margins untouched; and gradients seen from a distance closer to the source than the
// plain cut.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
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
#include "SplashImage.h"

namespace glintwell::test {
namespace {

using Raster = std::vector<std::uint8_t>;

// The upright orientation has to stay first: the decoder test gives index 0 to every picture and
// shares out the rest by index.
constexpr Orientation kAll[] = {
    Orientation::kNormal,     Orientation::kMirrored,
    Orientation::kTurned180,  Orientation::kFlipped,
    Orientation::kTransposed, Orientation::kTurned90Clockwise,
    Orientation::kTransverse, Orientation::kTurned90Anticlockwise,
};
constexpr std::uint32_t kFormats[] = {kPixelFormat16Bit, kPixelFormat18Bit};
constexpr DitherMode kModes[] = {DitherMode::kNone, DitherMode::kOrdered, DitherMode::kDiffuse};

// This relies on the order of the enumerators: the four that exchange width and height must be the
// last ones.
bool Swaps(Orientation o) { return o >= Orientation::kTransposed; }

// The splash image's pixel data as BuildSplashImage makes it.
Raster Packed(const Raster& raster, std::uint32_t format, DitherMode mode, const CoveredArea& area) {
    Raster image(SplashImageSize(format), 0);
    // The returned length must be that of the whole image; the header is then skipped, so that
    // callers compare pixel data alone.
    EXPECT_EQ(BuildSplashImage(raster, format, image, mode, area), image.size());
    return Raster(image.begin() + SplashHeader::kDataOffset,
                  image.begin() + static_cast<std::ptrdiff_t>(SplashHeader::kDataOffset +
                                                              SplashDataSize(format)));
}

// The model's pixel data for the model's raster and area.
Raster Model(const Raster& raster, std::uint32_t format, DitherMode mode, const LiteralArea& area) {
    return LiteralPack(LiteralLevels(raster, format, mode, area), format);
}

// The result is empty for equal data, so a test that compares it with "" prints the first
// differing byte when it fails. The first argument is what was produced, the second what was
// expected; a difference in length is reported only when the common part agrees.
std::string FirstDifference(const Raster& a, const Raster& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) {
            return "byte " + std::to_string(i) + ": " + std::to_string(a[i]) + " instead of " +
                   std::to_string(b[i]);
        }
    }
    return a.size() == b.size() ? "" : "sizes differ";
}

// Smooth gradients with a little texture, so that every level is met.
void Shaded(int c, int bx, int by, std::int16_t* zz) {
    // The seed comes from the block's position and component, so a block gets the same texture
    // whatever the order in which the encoder asks for blocks.
    std::mt19937 rng(static_cast<std::uint32_t>(bx * 7919 + by * 104729 + c * 31));
    // The remainder keeps the value within -100 to 100: component 1 at bx 10, by 20 gives 30 + 40
    // + 40 = 110, hence 10.
    DcOnly(zz, (bx * 3 + by * 2 + c * 40) % 201 - 100);
    // The cast to int comes before the subtraction, because in unsigned arithmetic 0 - 3 would
    // wrap; the result runs from -3 to 3.
    zz[1] = static_cast<std::int16_t>(static_cast<int>(rng() % 7) - 3);
    zz[2] = static_cast<std::int16_t>(static_cast<int>(rng() % 7) - 3);
}

Bytes ShadedJpeg(std::uint16_t w, std::uint16_t h) {
    JpegSpec spec;
    spec.width = w;
    spec.height = h;
    // The first component is sampled twice as densely in both directions as the other two, so the
    // decoder also has to enlarge the colour planes.
    spec.comps = {ComponentSpec{1, 2, 2, 0, 0, 0}, ComponentSpec{2, 1, 1, 1, 1, 1},
                  ComponentSpec{3, 1, 1, 1, 1, 1}};
    spec.quant = {3, 5, 7};
    spec.coefs = Shaded;
    return Encode(spec);
}

// The expected bytes come from the literal model alone, from decoding through turning and fitting
// to packing, including its own idea of the covered area. A fault in the converter's raster or in
// its reported area therefore fails here just as one in the dither does.
TEST(DitherTest, OurDecoderFollowsTheModelInEveryFormatFitAndOrientation) {
    // Wide (margins above and below), tall (beside), and smaller than the screen.
    const std::uint16_t sizes[][2] = {{1023, 301}, {211, 653}, {130, 70}};
    // The three channel values differ, so that exchanged channels in the margin would show.
    const MarginColour grey{false, 128, 100, 60};
    for (std::size_t si = 0; si < std::size(sizes); ++si) {
        const auto& size = sizes[si];
        const Bytes plain = ShadedJpeg(size[0], size[1]);
        for (std::size_t oi = 0; oi < std::size(kAll); ++oi) {
            // Every picture upright; the other orientations take turns between the pictures,
            // so that each meets every fit, format and dither.
            if (oi != 0 && oi % std::size(sizes) != si) {
                // By index, the first picture takes orientations 0, 3 and 6, the second 0, 1, 4
                // and 7, the third 0, 2 and 5.
                continue;
            }
            const Orientation o = kAll[oi];
            ExifSpec exif;
            // The enumerator's number is written to the segment as it is. An upright picture gets
            // no segment at all, so the case without one is covered too.
            exif.orientation = static_cast<std::uint16_t>(o);
            const Bytes jpeg =
                o == Orientation::kNormal ? plain : WithSegment(plain, ExifSegment(exif));
            std::vector<std::uint8_t> decoded;
            std::uint32_t w = 0, h = 0;
            Orientation read = Orientation::kNormal;
            ASSERT_TRUE(LiteralDecode(jpeg, decoded, w, h, read));
            // The model turns the whole decoded picture first and fits it afterwards, so the sizes
            // passed on must be the upright ones: 211 x 653 transposed becomes 653 x 211.
            const std::vector<std::uint8_t> upright = LiteralTurn(decoded, w, h, o);
            const std::uint32_t uw = Swaps(o) ? h : w, uh = Swaps(o) ? w : h;
            for (const FitMode mode : {FitMode::kFit, FitMode::kFill}) {
                const FitChoice choice{mode, grey};
                LiteralArea area;
                const Raster rules = LiteralChoiceFit(upright, nullptr, uw, uh, choice, &area);
                // The model's answers do not depend on the thread count, so they are worked out
                // once per fit, ahead of that loop.
                Raster expected[std::size(kFormats)][std::size(kModes)];
                for (std::size_t f = 0; f < std::size(kFormats); ++f) {
                    for (std::size_t d = 0; d < std::size(kModes); ++d) {
                        expected[f][d] = Model(rules, kFormats[f], kModes[d], area);
                    }
                }
                // Two threads give the same raster as one (as the fit's own tests show); the
                // first picture shows that the packing follows.
                for (const unsigned threads : {1u, 2u}) {
                    // The addresses are compared because size is a reference into sizes; a copy
                    // would never match and would drop the two-thread run for the first picture as
                    // well.
                    if (threads == 2 && &size != &sizes[0]) {
                        continue;
                    }
                    Raster ours(kRasterBytes, 0xEE);
                    // A new converter for each run keeps settings and the covered area of an
                    // earlier conversion out of this one.
                    auto converter = std::make_unique<CPictureConverter>();
                    converter->SetThreads(threads);
                    converter->SetFit(choice);
                    ASSERT_TRUE(converter->Convert(jpeg, ours));
                    for (std::size_t f = 0; f < std::size(kFormats); ++f) {
                        for (std::size_t d = 0; d < std::size(kModes); ++d) {
                            SCOPED_TRACE(::testing::Message()
                                         << size[0] << "x" << size[1] << ", orientation "
                                         << static_cast<int>(o) << ", " << FitModeText(mode)
                                         << ", " << threads << " threads, format " << kFormats[f]
                                         << ", " << DitherModeText(kModes[d]));
                            // Covered is read after Convert, since the area belongs to the picture
                            // just converted. The assertion ends the test at the first mismatch
                            // instead of repeating it for every remaining combination.
                            ASSERT_EQ(FirstDifference(Packed(ours, kFormats[f], kModes[d],
                                                             converter->Covered()),
                                                      expected[f][d]),
                                      "");
                        }
                    }
                }
            }
        }
    }
}

TEST(DitherTest, RowsFromOtherDecodersAreDitheredInTheirFittedAreaOnly) {
    // A picture with transparency, laid on a grey margin, in every orientation and fit.
    const std::uint32_t w = 301, h = 97;
    std::mt19937 rng(3);
    std::vector<std::uint8_t> bgr(std::size_t{w} * h * 3), alpha(std::size_t{w} * h);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            // The samples stay between 30 and 200 over the whole picture, so none of the casts
            // wraps: the second channel peaks at 30 + 96 + 2 = 128.
            std::uint8_t* p = &bgr[(std::size_t{y} * w + x) * 3];
            p[0] = static_cast<std::uint8_t>(40 + x / 3);
            p[1] = static_cast<std::uint8_t>(30 + y + rng() % 3);
            p[2] = static_cast<std::uint8_t>(200 - x / 2);
            // Only the 20 leftmost stored columns are transparent. The strip lands on a different
            // side as the picture is turned, which shows whether alpha is turned along with the
            // colours.
            alpha[std::size_t{y} * w + x] = x < 20 ? 0 : 255;
        }
    }
    std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
        // The model's picture is stored blue first while the layout under test wants red first,
        // hence the exchanged indices.
        rgba[i * 4] = bgr[i * 3 + 2];
        rgba[i * 4 + 1] = bgr[i * 3 + 1];
        rgba[i * 4 + 2] = bgr[i * 3];
        rgba[i * 4 + 3] = alpha[i];
    }
    for (const Orientation o : kAll) {
        std::vector<std::uint8_t> alpha_pixels(alpha.size() * 3);
        for (std::size_t i = 0; i < alpha.size(); ++i) {
            // LiteralTurn takes pixels of three bytes, so alpha travels in the first of them, the
            // other two staying 0, and is picked out again after the turn.
            alpha_pixels[i * 3] = alpha[i];
        }
        const std::vector<std::uint8_t> upright = LiteralTurn(bgr, w, h, o);
        const std::vector<std::uint8_t> turned_alpha = LiteralTurn(alpha_pixels, w, h, o);
        std::vector<std::uint8_t> upright_alpha(alpha.size());
        for (std::size_t i = 0; i < alpha.size(); ++i) {
            upright_alpha[i] = turned_alpha[i * 3];
        }
        const std::uint32_t uw = Swaps(o) ? h : w, uh = Swaps(o) ? w : h;
        for (const FitMode mode : {FitMode::kFit, FitMode::kFill}) {
            const FitChoice choice{mode, MarginColour{false, 90, 90, 90}};
            LiteralArea area;
            const Raster rules = LiteralChoiceFit(upright, &upright_alpha, uw, uh, choice, &area);
            Raster ours(kRasterBytes, 0xEE);
            auto fit = std::make_unique<DecodedRowFit>();
            // The fit gets the stored size and the orientation and has to turn the rows itself,
            // whereas the model above was given a picture already upright.
            ASSERT_EQ(fit->Begin(w, h, RowLayout::kRgba, ours.data(), o, choice),
                      DecodedRowFit::Start::kOk);
            fit->AddRows(rgba.data(), std::size_t{w} * 4, h);
            ASSERT_TRUE(fit->Finish());
            for (const std::uint32_t format : kFormats) {
                for (const DitherMode dither : kModes) {
                    SCOPED_TRACE(::testing::Message()
                                 << "orientation " << static_cast<int>(o) << ", "
                                 << FitModeText(mode) << ", format " << format << ", "
                                 << DitherModeText(dither));
                    ASSERT_EQ(FirstDifference(Packed(ours, format, dither, fit->Covered()),
                                              Model(rules, format, dither, area)),
                              "");
                }
            }
        }
    }
}

// The members are first column, first row, width and height, as the area used for the margin test
// below also shows.
constexpr CoveredArea kWholeScreen{0, 0, kScreenWidth, kScreenHeight};

// The levels a packed image holds, blue, green and red per pixel.
std::vector<int> Levels(const Raster& data, std::uint32_t format) {
    std::vector<int> levels;
    const std::size_t step = format == kPixelFormat18Bit ? 3 : 2;
    // Bytes at the end that do not fill a whole pixel are left out, so the reads below stay inside
    // the data.
    for (std::size_t i = 0; i + step <= data.size(); i += step) {
        if (format == kPixelFormat18Bit) {
            // Three bytes, lowest first, hold blue in bits 0 to 5, green in 6 to 11 and red from
            // 12 up. Red is not masked, so stray bits above it would give a level over 63 and not
            // pass unseen.
            const std::uint32_t v = data[i] | (data[i + 1] << 8) | (data[i + 2] << 16);
            levels.insert(levels.end(), {int(v & 63), int((v >> 6) & 63), int(v >> 12)});
        } else {
            // Two bytes, lowest first, hold five bits of blue, six of green and five of red: the
            // bytes E0 07 make 07E0, which is green 63 and nothing else.
            const std::uint32_t v = data[i] | (data[i + 1] << 8);
            levels.insert(levels.end(), {int(v & 31), int((v >> 5) & 63), int(v >> 11)});
        }
    }
    return levels;
}

// The highest level of a channel, by which levels are scaled back to 0 to 255. Channel 1 is green,
// the one with six bits in the 16-bit format too.
double Top(std::uint32_t format, int channel) {
    return format == kPixelFormat18Bit || channel == 1 ? 63.0 : 31.0;
}

TEST(DitherTest, FlatAreasAverageToTheirOwnIntensity) {
    for (const std::uint32_t format : kFormats) {
        for (const DitherMode dither : {DitherMode::kOrdered, DitherMode::kDiffuse}) {
            // 255 is 15 x 17, so the steps meet both ends of the range, 0 and 255, where no mixing
            // of levels is possible.
            for (int value = 0; value < 256; value += 17) {
                SCOPED_TRACE(::testing::Message() << "format " << format << ", "
                                                  << DitherModeText(dither) << ", value " << value);
                const Raster flat(kRasterBytes, static_cast<std::uint8_t>(value));
                const std::vector<int> levels =
                    Levels(Packed(flat, format, dither, kWholeScreen), format);
                for (int c = 0; c < 3; ++c) {
                    double sum = 0;
                    for (std::size_t i = c; i < levels.size(); i += 3) {
                        sum += levels[i] * 255.0 / Top(format, c);
                    }
                    // Half a step can only be met by mixing levels. In the 16-bit format a blue of
                    // 136 lies between level 16, shown as 131.6, and level 17, shown as 139.8;
                    // either alone is off by more than 3.
                    EXPECT_NEAR(sum / (levels.size() / 3), value, 0.5) << "channel " << c;
                }
            }
        }
    }
}

// 0 and 255 are exact levels in both formats, so a dither has no error to spread there and must
// leave such a picture as the plain cut has it. The noise has values of all kinds and shows where
// the dither acts.
TEST(DitherTest, FullIntensityColoursAndMarginsAreCutPlainly) {
    std::mt19937 rng(11);
    Raster primaries(kRasterBytes);
    for (std::uint8_t& b : primaries) {
        b = rng() % 2 ? 255 : 0;
    }
    Raster noise(kRasterBytes);
    for (std::uint8_t& b : noise) {
        b = static_cast<std::uint8_t>(rng());
    }
    const CoveredArea middle{100, 50, 600, 380};
    for (const std::uint32_t format : kFormats) {
        const Raster plain_noise = Packed(noise, format, DitherMode::kNone, middle);
        Raster expected(SplashImageSize(format));
        // The call without a mode and an area must give the same pixels as kNone with an area, so
        // callers that make no choice get the plain cut.
        ASSERT_EQ(BuildSplashImage(noise, format, expected), expected.size());
        EXPECT_TRUE(std::equal(plain_noise.begin(), plain_noise.end(),
                               expected.begin() + SplashHeader::kDataOffset));
        for (const DitherMode dither : {DitherMode::kOrdered, DitherMode::kDiffuse}) {
            SCOPED_TRACE(::testing::Message() << "format " << format << ", "
                                              << DitherModeText(dither));
            EXPECT_EQ(FirstDifference(Packed(primaries, format, dither, kWholeScreen),
                                      Packed(primaries, format, DitherMode::kNone, kWholeScreen)),
                      "");
            // Outside the middle the noise is cut plainly.
            const Raster dithered = Packed(noise, format, dither, middle);
            const std::size_t bytes = format == kPixelFormat18Bit ? 3 : 2;
            std::size_t differ_inside = 0;
            for (std::uint32_t y = 0; y < 480; ++y) {
                for (std::uint32_t x = 0; x < 800; ++x) {
                    const std::size_t at = (std::size_t{y} * 800 + x) * bytes;
                    // The limits are those of the middle area: columns 100 to 699 and rows 50 to
                    // 429, the far edges excluded.
                    const bool inside = x >= 100 && x < 700 && y >= 50 && y < 430;
                    const bool same = std::equal(dithered.begin() + at,
                                                 dithered.begin() + at + bytes,
                                                 plain_noise.begin() + at);
                    if (!inside) {
                        ASSERT_TRUE(same) << "column " << x << ", row " << y;
                    }
                    differ_inside += !same;
                }
            }
            // Without this a dither that did nothing would pass. More than 57000 of the 228000
            // pixels inside must differ from the plain cut.
            EXPECT_GT(differ_inside, 600u * 380 / 4);
        }
    }
}

// The picture seen from a distance: each channel of an 800 x 480 picture of intensities
// (0 to 255, as doubles) blurred by a Gaussian of sigma 1.5 pixels, the edges repeated.
std::vector<double> Blurred(const std::vector<double>& in) {
    // Five pixels are more than three sigma, and the weight there is about 0.004 of the centre's,
    // so cutting the kernel off hardly matters.
    constexpr int kRadius = 5;
    double kernel[2 * kRadius + 1];
    double total = 0;
    for (int i = -kRadius; i <= kRadius; ++i) {
        kernel[i + kRadius] = std::exp(-(i * i) / (2 * 1.5 * 1.5));
        total += kernel[i + kRadius];
    }
    for (double& k : kernel) {
        // The weights are made to add up to 1; otherwise the blur would change the intensity of
        // flat areas and so the measured error.
        k /= total;
    }
    // The Gaussian separates into a pass along the rows and one down the columns, which takes 11 +
    // 11 samples per value instead of 121. The second pass must read the finished result of the
    // first.
    std::vector<double> across(in.size()), out(in.size());
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 800; ++x) {
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int i = -kRadius; i <= kRadius; ++i) {
                    // At column 0 the five positions to its left all read column 0, so the edge is
                    // not darkened by missing pixels.
                    const int xx = std::clamp(x + i, 0, 799);
                    sum += kernel[i + kRadius] * in[(std::size_t(y) * 800 + xx) * 3 + c];
                }
                across[(std::size_t(y) * 800 + x) * 3 + c] = sum;
            }
        }
    }
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 800; ++x) {
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int i = -kRadius; i <= kRadius; ++i) {
                    const int yy = std::clamp(y + i, 0, 479);
                    sum += kernel[i + kRadius] * across[(std::size_t(yy) * 800 + x) * 3 + c];
                }
                out[(std::size_t(y) * 800 + x) * 3 + c] = sum;
            }
        }
    }
    return out;
}

struct Closeness {
    double error = 0;      // mean absolute difference after the blur, in raster steps
    double mean_shift = 0; // largest difference of a channel's mean, in raster steps
};

// How close the screen shows `raster` packed with `dither` in `format`.
Closeness Measure(const Raster& raster, std::uint32_t format, DitherMode dither) {
    const std::vector<int> levels = Levels(Packed(raster, format, dither, kWholeScreen), format);
    std::vector<double> source(raster.begin(), raster.end()), shown(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // Levels and raster both run blue, green, red, so the index modulo 3 is the channel, and a
        // shown value can be set against the source value at the same index.
        shown[i] = levels[i] * 255.0 / Top(format, static_cast<int>(i % 3));
    }
    Closeness result;
    // The first row sums the source's channels, the second the shown ones.
    double sums[2][3] = {};
    for (std::size_t i = 0; i < source.size(); ++i) {
        sums[0][i % 3] += source[i];
        sums[1][i % 3] += shown[i];
    }
    for (int c = 0; c < 3; ++c) {
        // The difference of the sums is divided by the number of pixels, a third of the samples.
        // The largest of the three is kept, so channels shifted in opposite directions cannot
        // cancel out.
        result.mean_shift = std::max(result.mean_shift,
                                     std::abs(sums[1][c] - sums[0][c]) / (source.size() / 3));
    }
    // Both pictures are blurred alike, so what remains is the difference in local average.
    // Compared pixel by pixel, the dither's own pattern would count as error.
    const std::vector<double> a = Blurred(source), b = Blurred(shown);
    for (std::size_t i = 0; i < a.size(); ++i) {
        result.error += std::abs(a[i] - b[i]);
    }
    result.error /= a.size();
    return result;
}

// A sky darkening towards the top-right over a darker, textured ground.
Raster Sky() {
    Raster r(kRasterBytes);
    std::mt19937 rng(7);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 800; ++x) {
            std::uint8_t* p = &r[(std::size_t(y) * 800 + x) * 3];
            if (y < 330) {
                // The weight is close to 0 at the top right and close to 1 at the lower left of
                // the sky, so blue runs from 170 to 239 and no channel overflows.
                const double t = (y / 330.0) * 0.7 + (1 - x / 800.0) * 0.3;
                p[0] = static_cast<std::uint8_t>(170 + 70 * t);
                p[1] = static_cast<std::uint8_t>(110 + 90 * t);
                p[2] = static_cast<std::uint8_t>(50 + 120 * t);
            } else {
                // One random number serves all three channels, so the texture varies in
                // brightness, with a regular pattern added to green alone.
                const int n = static_cast<int>(rng() % 24);
                p[0] = static_cast<std::uint8_t>(30 + n);
                p[1] = static_cast<std::uint8_t>(70 + n + (x * 7 + y * 3) % 20);
                p[2] = static_cast<std::uint8_t>(50 + n);
            }
        }
    }
    return r;
}

// A horizontal gradient, as on a soft logo background.
Raster Gradient() {
    Raster r(kRasterBytes);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 800; ++x) {
            std::uint8_t* p = &r[(std::size_t(y) * 800 + x) * 3];
            // Dividing by 799 makes the last column reach the end values exactly: blue 120, green
            // 160, red 60. Blue changes by one about every ten columns, so the plain 16-bit cut,
            // with levels some 8.2 apart, leaves bands about 82 columns wide.
            p[0] = static_cast<std::uint8_t>(200 - x * 80 / 799);
            p[1] = static_cast<std::uint8_t>(60 + x * 100 / 799);
            p[2] = static_cast<std::uint8_t>(20 + x * 40 / 799);
        }
    }
    return r;
}

TEST(DitherTest, GradientsSeenFromADistanceAreCloserToTheSource) {
    const std::pair<const char*, Raster> pictures[] = {{"gradient", Gradient()}, {"sky", Sky()}};
    for (const auto& [name, raster] : pictures) {
        for (const std::uint32_t format : kFormats) {
            // The plain cut of the same picture in the same format is the yardstick for both
            // dithers.
            const Closeness plain = Measure(raster, format, DitherMode::kNone);
            std::printf("%-8s format %u  none:    error %.3f, mean shift %.3f\n", name, format,
                        plain.error, plain.mean_shift);
            for (const DitherMode dither : {DitherMode::kOrdered, DitherMode::kDiffuse}) {
                const Closeness c = Measure(raster, format, dither);
                // The joined text is a temporary that lives until the end of the printf call, so
                // its pointer may be passed here but not kept.
                std::printf("%-8s format %u  %-8s error %.3f (%.0f %% lower), mean shift %.3f\n",
                            name, format, (DitherModeText(dither) + ":").c_str(), c.error,
                            100.0 * (1 - c.error / plain.error), c.mean_shift);
                // Only the 16-bit figures are held to limits: at most 60 % of the plain error,
                // printed as at least 40 % lower, and a mean within half a step. The 18-bit
                // figures are printed only.
                if (format == kPixelFormat16Bit) {
                    SCOPED_TRACE(::testing::Message() << name << ", " << DitherModeText(dither));
                    EXPECT_LE(c.error, 0.6 * plain.error);
                    EXPECT_LE(c.mean_shift, 0.5);
                }
            }
        }
    }
}

TEST(DitherTest, ChoicesReadAndWriteAsText) {
    for (const DitherMode mode : kModes) {
        EXPECT_EQ(ParseDitherMode(DitherModeText(mode)), mode);
    }
    // The round trip above would pass with any consistent set of names, so one written form is
    // fixed here.
    EXPECT_EQ(DitherModeText(DitherMode::kOrdered), "ordered");
    // Parsing is strict: a capital letter, an unknown name or a trailing blank is refused, not
    // corrected.
    for (const char* bad : {"", "None", "bayer", "diffuse "}) {
        EXPECT_FALSE(ParseDitherMode(bad)) << bad;
    }
}

} // namespace
} // namespace glintwell::test
