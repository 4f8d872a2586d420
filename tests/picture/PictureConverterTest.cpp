/*
 * Builds JPEG files in memory, converts them and checks the screen raster byte for byte. The
 * expected bytes come from arithmetic in the test itself, from a second conversion of the same
 * picture coded in another way, or from LiteralConvert. The block generators depend on nothing but
 * component and block position, so one picture can be encoded again with other restart settings,
 * or its samples worked out afresh, without storing anything. Tests that damage or extend a file
 * join Headers, EntropyData and Eoi themselves, so that they can change the coded data between the
 * parts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "CPictureConverter.h"
#include "JpegFixture.h"
#include "LiteralModel.h"
#include "PictureKernels.h"

namespace glintwell::test {
namespace {

using Raster = std::vector<std::uint8_t>;

// Refilling with 0xEE on each call keeps a raster that is used again from carrying over pixels of
// an earlier conversion, which could make a failed write look right.
bool Convert(const Bytes& jpeg, Raster& raster) {
    raster.assign(kRasterBytes, 0xEE);
    auto conv = std::make_unique<CPictureConverter>();
    return conv->Convert(jpeg, raster).ok();
}

// Converts with the converter and with the plain transcription of the rules; both must
// agree on success and, on success, on every raster byte.
void ExpectSameAsRules(const Bytes& jpeg, const char* what) {
    Raster ours, rules;
    const bool ok = Convert(jpeg, ours);
    const bool rules_ok = LiteralConvert(jpeg, rules);
    // A failed ASSERT leaves this helper but not the test that called it, so loops over many
    // pictures go on to the next one. When both sides refuse the file, the rasters are not
    // compared.
    ASSERT_EQ(ok, rules_ok) << what;
    if (ok) {
        ASSERT_TRUE(ours == rules) << what;
    }
}

// One number picks all three table selectors of the component, so its quantisation and Huffman
// tables change together.
ComponentSpec Comp(std::uint8_t id, std::uint8_t h, std::uint8_t v, std::uint8_t tables) {
    return ComponentSpec{id, h, v, tables, tables, tables};
}

// The first component uses the tables numbered 0 and the other two share those numbered 1.
// RandomTable is called with the same two ids, so replaced tables are ones the components really
// use.
std::vector<ComponentSpec> Layout(int h0, int v0, int h1, int v1, int h2, int v2) {
    return {Comp(1, std::uint8_t(h0), std::uint8_t(v0), 0),
            Comp(2, std::uint8_t(h1), std::uint8_t(v1), 1),
            Comp(3, std::uint8_t(h2), std::uint8_t(v2), 1)};
}

// Flat blocks: DC values that vary from block to block, no AC.
void FlatBlocks(int c, int bx, int by, std::int16_t* zz) {
    // The remainders keep luma DC within -100 to 100 and chroma within -60 to 60. Luma block (1,
    // 0) gives 7 - 100 = -93, which is sample 35 once 128 is added.
    DcOnly(zz, c == 0 ? (bx * 7 + by * 11) % 201 - 100 : ((bx * 5 + by * 3 + c * 17) % 121) - 60);
}

// Blocks with a few AC coefficients of every size, for pictures with texture.
void Textured(int c, int bx, int by, std::int16_t* zz) {
    // Seeding from the position makes a block the same whenever and in whatever order it is asked
    // for. With one running generator, two encodings of a picture could differ in content and not
    // just in coding.
    std::mt19937 rng(static_cast<std::uint32_t>(bx * 7919 + by * 104729 + c * 31));
    DcOnly(zz, static_cast<int>(rng() % 201) - 100);
    const int n = static_cast<int>(rng() % 6);
    for (int i = 0; i < n; ++i) {
        // Index 0 is the DC value set above, so k stays within 1 to 63. If the same k is drawn
        // twice, the later value replaces the earlier.
        const int k = 1 + static_cast<int>(rng() % 63);
        const int size = 1 + static_cast<int>(rng() % 10);
        // Gives a magnitude that needs exactly `size` bits: size 3 gives 4 + (0 to 3), so 4 to 7,
        // and size 10 reaches 1023, the largest AC value baseline JPEG can code.
        const int mag = (1 << (size - 1)) + static_cast<int>(rng() % (1u << (size - 1)));
        zz[k] = static_cast<std::int16_t>(rng() % 2 != 0 ? mag : -mag);
    }
}

TEST(PictureConverterTest, ScreenSizedPicturesComeOutPixelForPixelInEveryLayout) {
    struct Case {
        const char* name;
        std::vector<ComponentSpec> comps;
    };
    // The layouts include chroma components that differ from each other in sampling and a luma
    // factor of 3, where the chroma step is not a power of two.
    const Case cases[] = {
        {"4:4:4", Layout(1, 1, 1, 1, 1, 1)},
        {"4:2:2", Layout(2, 1, 1, 1, 1, 1)},
        {"4:2:0", Layout(2, 2, 1, 1, 1, 1)},
        {"4:4:0", Layout(1, 2, 1, 1, 1, 1)},
        {"4:1:1", Layout(4, 1, 1, 1, 1, 1)},
        {"3x1 luma", Layout(3, 1, 1, 1, 1, 1)},
        {"2x2 / 1x2 / 1x2", Layout(2, 2, 1, 2, 1, 2)},
        {"2x2 / 2x1 / 1x1", Layout(2, 2, 2, 1, 1, 1)},
        {"4x1 / 2x1 / 2x1", Layout(4, 1, 2, 1, 2, 1)},
        {"greyscale", {Comp(1, 1, 1, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JpegSpec spec;
        spec.width = 800;
        spec.height = 480;
        spec.comps = c.comps;
        spec.coefs = FlatBlocks;
        Raster raster;
        ASSERT_TRUE(Convert(Encode(spec), raster));
        // With a flat table of 8 a DC-only block gives samples equal to its DC (plus 128).
        const bool grey = c.comps.size() == 1;
        const int h0 = c.comps[0].h, v0 = c.comps[0].v;
        // Steps of 3 and 5 share no factor with 8, so the checked pixels fall on every row and
        // column position within a block while far fewer are compared.
        for (int y = 0; y < 480; y += 3) {
            for (int x = 0; x < 800; x += 5) {
                std::int16_t zz[64];
                FlatBlocks(0, x / 8, y / 8, zz);
                const int Y = zz[0] + 128;
                int C[3] = {0, 0, 0};
                for (int k = 1; k < 3 && !grey; ++k) {
                    // A chroma block covers 8 * h0 / h pixels across the screen, and likewise
                    // down. With 4:2:0 that is 16, so x = 35 lies in chroma block 2 but luma block
                    // 4. Each chroma sample is expected to be repeated, not blended with its
                    // neighbours.
                    FlatBlocks(k, x / (8 * h0 / c.comps[k].h), y / (8 * v0 / c.comps[k].v), zz);
                    C[k] = zz[0];
                }
                // The colour factors are scaled by 256 and the shift rounds down. With Y = 100,
                // C[1] = 50 and C[2] = 0, blue is (25600 + 20550) >> 8 = 180.
                const int bgr[3] = {(256 * Y + 411 * C[1] - 29 * C[2]) >> 8,
                                    (256 * Y - 159 * C[1] - 220 * C[2]) >> 8,
                                    (256 * Y + 18 * C[1] + 367 * C[2]) >> 8};
                for (int k = 0; k < 3; ++k) {
                    // Strong chroma can leave the byte range: Y = 228 with C[1] = 60 gives blue
                    // 324, which must come out as 255 and not wrap round.
                    ASSERT_EQ(raster[y * kRasterRowBytes + x * 3 + k], std::clamp(bgr[k], 0, 255))
                        << x << "," << y << " channel " << k;
                }
            }
        }
    }
}

TEST(PictureConverterTest, TexturedPicturesOfOddSizesMatchTheRules) {
    struct Case {
        std::uint16_t w, h;
        std::vector<ComponentSpec> comps;
    };
    // Sizes just over and just under the screen, pictures smaller than one MCU, and long thin
    // ones. 65535 is the largest width a JPEG header can hold; scaled to 800 columns, its 8 rows
    // come to less than a tenth of a row.
    const Case cases[] = {
        {801, 479, Layout(2, 2, 1, 1, 1, 1)},
        {333, 100, Layout(4, 1, 2, 1, 2, 1)},
        {7, 9, Layout(2, 1, 1, 1, 1, 1)},
        {2, 1, Layout(2, 2, 1, 1, 1, 1)},
        {1, 1, {Comp(1, 1, 1, 0)}},
        {1000, 3, {Comp(1, 2, 2, 0)}},
        {3, 1000, Layout(1, 2, 1, 1, 1, 1)},
        {1366, 768, Layout(2, 2, 1, 1, 1, 1)},
        {250, 190, Layout(2, 2, 1, 2, 1, 2)},
        {65535, 8, {Comp(1, 1, 1, 0)}},
        {20000, 16, Layout(2, 2, 1, 1, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        JpegSpec spec;
        spec.width = c.w;
        spec.height = c.h;
        spec.comps = c.comps;
        spec.quant = {3, 5, 7};
        spec.coefs = Textured;
        ExpectSameAsRules(Encode(spec), "textured");
    }
}

TEST(PictureConverterTest, RestartIntervalsDecodeToTheSamePicture) {
    JpegSpec spec;
    spec.width = 200;
    spec.height = 72;
    spec.comps = Layout(2, 2, 1, 1, 1, 1);
    spec.coefs = Textured;
    Raster plain;
    ASSERT_TRUE(Convert(Encode(spec), plain));
    // The picture has 13 x 5 = 65 MCUs. Interval 13 puts restarts at row ends, the smaller ones
    // also within rows, and 250 is never reached. Restarts reset the DC prediction, so the coded
    // bits change while the picture must not.
    for (std::uint16_t interval : {1, 2, 3, 13, 250}) {
        for (int fill : {0, 1, 3}) {
            SCOPED_TRACE(testing::Message() << "interval " << interval << " fill " << fill);
            spec.dri = interval;
            spec.rst_fill = fill;
            Raster raster;
            ASSERT_TRUE(Convert(Encode(spec), raster));
            EXPECT_TRUE(raster == plain);
        }
    }
}

TEST(PictureConverterTest, RestartsCountPastMoreThan65535Mcus) {
    // 256 x 258 = 66,048 MCUs; an interval of 250 does not divide 65,536.
    JpegSpec spec;
    spec.width = 2048;
    spec.height = 2064;
    spec.comps = {Comp(1, 1, 1, 0)};
    spec.coefs = [](int, int bx, int by, std::int16_t* zz) {
        DcOnly(zz, (bx + 3 * by) % 180 - 90);
    };
    Raster plain, restarted;
    ASSERT_TRUE(Convert(Encode(spec), plain));
    spec.dri = 250;
    ASSERT_TRUE(Convert(Encode(spec), restarted));
    EXPECT_TRUE(restarted == plain);
    // Two equally wrong rasters would pass the comparison above, so this makes sure the picture
    // has content at both ends. Column 300 lies inside it, as the fitted width is 476 and the left
    // margin 162.
    EXPECT_NE(plain[479 * kRasterRowBytes + 300 * 3], plain[0 * kRasterRowBytes + 300 * 3]);
}

TEST(PictureConverterTest, MarkersInsideTheDataResumeAfterTheMarker) {
    JpegSpec spec;
    spec.width = 160;
    spec.height = 48;
    spec.comps = Layout(2, 2, 1, 1, 1, 1);
    spec.coefs = Textured;
    Raster plain;
    ASSERT_TRUE(Convert(Encode(spec), plain));
    // Restart markers without an interval in the header: each is met in the MCU after it
    // should have come, which is dropped, and decoding resumes after the marker. Markers
    // every 5 MCUs fall mid-row and at row ends (10 MCUs per row).
    for (std::uint32_t every : {5u, 7u, 10u}) {
        for (int fill : {0, 2}) {
            SCOPED_TRACE(testing::Message() << "every " << every << " fill " << fill);
            spec.rst_every = every;
            spec.rst_fill = fill;
            Raster raster;
            ASSERT_TRUE(Convert(Encode(spec), raster));
            EXPECT_TRUE(raster == plain);
            ExpectSameAsRules(Encode(spec), "markers without interval");
        }
    }
    // A header interval that disagrees with the markers gives what the rules give.
    spec.rst_every = 5;
    spec.rst_fill = 0;
    for (std::uint16_t interval : {3, 4, 6, 9}) {
        spec.dri = interval;
        ExpectSameAsRules(Encode(spec), "interval differs from the markers");
    }
    // A marker before the first MCU: the first MCU reads one-bits and is kept.
    spec.dri = 0;
    // With both settings at zero the coded data has no restart markers of its own, so the one put
    // in by hand below is the only one.
    spec.rst_every = 0;
    const Bytes head = Headers(spec);
    const Bytes data = EntropyData(spec);
    ExpectSameAsRules(head + Bytes{0xFF, 0xD0} + data + Eoi(), "marker before the first MCU");
}

TEST(PictureConverterTest, ByteStuffingIsDecoded) {
    JpegSpec spec;
    spec.width = 64;
    spec.height = 64;
    spec.comps = Layout(1, 1, 1, 1, 1, 1);
    spec.coefs = Textured;
    const Bytes data = EntropyData(spec);
    bool stuffed = false;
    for (std::size_t i = 0; i + 1 < data.size(); ++i) {
        stuffed = stuffed || (data[i] == 0xFF && data[i + 1] == 0x00);
    }
    // Without an FF 00 pair in the data, neither comparison below would test stuffing at all.
    ASSERT_TRUE(stuffed);
    ExpectSameAsRules(Encode(spec), "stuffed");
    // Fill bytes before a stuffed zero decode as the same data byte.
    Bytes filled;
    for (std::size_t i = 0; i < data.size(); ++i) {
        // No restart markers are asked for, so each FF here is a data byte followed by its stuffed
        // zero: FF 00 becomes FF FF 00.
        if (data[i] == 0xFF) {
            filled.push_back(0xFF);
        }
        filled.push_back(data[i]);
    }
    Raster a, b;
    ASSERT_TRUE(Convert(Encode(spec), a));
    ASSERT_TRUE(Convert(Headers(spec) + filled + Eoi(), b));
    EXPECT_TRUE(a == b);
}

TEST(PictureConverterTest, ExifThumbnailIsSkipped) {
    JpegSpec spec;
    spec.width = 120;
    spec.height = 80;
    spec.comps = Layout(2, 1, 1, 1, 1, 1);
    spec.coefs = Textured;
    JpegSpec thumb = spec;
    thumb.width = 24;
    thumb.height = 16;
    thumb.coefs = FlatBlocks;
    const Bytes jpeg = Encode(spec);
    // The thumbnail is a whole JPEG with its own frame and scan, so a search for markers that did
    // not step over the segment by its length would find the wrong picture.
    const Bytes exif =
        Segment(0xE1, Bytes{'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42} + Encode(thumb));
    Raster plain, with_exif;
    ASSERT_TRUE(Convert(jpeg, plain));
    // The first two bytes of the file are its start-of-image marker. They are dropped because
    // Soi() already stands before the inserted segment.
    ASSERT_TRUE(Convert(Soi() + exif + Bytes(jpeg.begin() + 2, jpeg.end()), with_exif));
    EXPECT_TRUE(with_exif == plain);
}

TEST(PictureConverterTest, TruncatedFilesAreRefused) {
    JpegSpec spec;
    spec.width = 24;
    spec.height = 16;
    spec.comps = Layout(1, 1, 1, 1, 1, 1);
    spec.coefs = Textured;
    spec.dri = 2;
    const Bytes jpeg = Encode(spec);
    Raster raster;
    // The longest prefix tried lacks the end marker and one byte more, so losing just the last
    // coded byte must already be refused. The restart interval of 2 MCUs lets some cuts fall
    // around restart markers too.
    for (std::size_t n = 0; n + 2 < jpeg.size(); ++n) {
        EXPECT_FALSE(Convert(Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(n)), raster))
            << n;
    }
    // The end-of-image marker is never read; bytes after it are never looked at.
    EXPECT_TRUE(Convert(Bytes(jpeg.begin(), jpeg.end() - 2), raster));
    EXPECT_TRUE(Convert(jpeg + Bytes{0xFF, 0xFF, 0x12}, raster));
}

TEST(PictureConverterTest, RefusesBadInputAndShortBuffers) {
    JpegSpec spec;
    const Bytes jpeg = Encode(spec);
    Raster raster(kRasterBytes);
    CPictureConverter conv;
    EXPECT_TRUE(conv.Convert(jpeg, raster));
    // One byte too few is enough to be refused. The same converter has just succeeded, so the
    // refusals here also show that an earlier success does not carry over.
    EXPECT_FALSE(conv.Convert(jpeg, std::span<std::uint8_t>(raster.data(), kRasterBytes - 1)));
    EXPECT_FALSE(conv.Convert({}, raster));
    Bytes progressive = jpeg;
    for (std::size_t i = 0; i + 1 < progressive.size(); ++i) {
        // FF C0 opens a baseline frame header and FF C2 a progressive one, so the file is refused
        // for its declared kind while its length stays the same.
        if (progressive[i] == 0xFF && progressive[i + 1] == 0xC0) {
            progressive[i + 1] = 0xC2;
        }
    }
    EXPECT_FALSE(conv.Convert(progressive, raster));
}

// Random tables: over-full and sparse code sets, codes of all one-bits, any symbols.
HuffTable RandomTable(std::mt19937& rng, std::uint8_t cls, std::uint8_t id) {
    HuffTable t;
    t.cls = cls;
    t.id = id;
    int total = 0;
    const int style = static_cast<int>(rng() % 4);
    for (int l = 0; l < 16; ++l) {
        int n = 0;
        if (style == 0) {
            n = static_cast<int>(rng() % 3); // sparse, long codes
        } else if (style == 1) {
            // Up to three codes of one bit can be drawn though only two exist, which gives an
            // over-full set.
            n = l < 2 ? static_cast<int>(rng() % 4) : 0; // short and possibly over-full
        } else {
            n = static_cast<int>(rng() % (l < 8 ? 5 : 40));
        }
        // Caps the table at 256 symbols in total: with 250 already given out, a draw of 30 becomes
        // 6.
        n = std::min(n, 256 - total);
        t.counts[l] = static_cast<std::uint8_t>(n);
        total += n;
    }
    // The sparse styles can draw zero for every length; one code is then added so that the table
    // is never empty.
    if (total == 0) {
        t.counts[static_cast<int>(rng() % 16)] = 1;
        total = 1;
    }
    for (int i = 0; i < total; ++i) {
        t.symbols.push_back(static_cast<std::uint8_t>(rng()));
    }
    return t;
}

TEST(PictureConverterTest, CorruptDataDecodesExactlyAsTheRulesSay) {
    // The fixed seed repeats the same 400 files on each run, so a reported iteration number is
    // enough to find a failing one again.
    std::mt19937 rng(2024);
    const std::vector<ComponentSpec> layouts[] = {
        Layout(2, 2, 1, 1, 1, 1), Layout(1, 1, 1, 1, 1, 1), Layout(2, 1, 1, 1, 1, 1),
        Layout(2, 2, 2, 1, 1, 1), {Comp(1, 1, 1, 0)},
    };
    for (int iter = 0; iter < 400; ++iter) {
        SCOPED_TRACE(testing::Message() << "iteration " << iter);
        JpegSpec spec;
        spec.width = static_cast<std::uint16_t>(1 + rng() % 70);
        spec.height = static_cast<std::uint16_t>(1 + rng() % 50);
        spec.comps = layouts[rng() % 5];
        spec.coefs = Textured;
        spec.quant = {static_cast<std::uint8_t>(1 + rng() % 255), 255,
                      static_cast<std::uint8_t>(rng())};
        if (rng() % 3 == 0) {
            spec.dri = static_cast<std::uint16_t>(1 + rng() % 4);
        }
        if (rng() % 4 == 0) {
            spec.rst_every = 1 + rng() % 4;
            spec.rst_fill = static_cast<int>(rng() % 3);
        }
        // The data must be coded before random tables go into the spec. The headers then announce
        // tables the data was not written with; coding with the random ones could call for symbols
        // they lack.
        Bytes data = EntropyData(spec);
        if (rng() % 3 == 0) {
            spec.dht = {RandomTable(rng, 0, 0), RandomTable(rng, 1, 0), RandomTable(rng, 0, 1),
                        RandomTable(rng, 1, 1)};
        }
        const int edits = static_cast<int>(rng() % 6);
        // The last kind of edit can cut the data down to nothing, and the remainder by a size of
        // zero below would be undefined.
        for (int e = 0; e < edits && !data.empty(); ++e) {
            const std::size_t at = rng() % data.size();
            switch (rng() % 5) {
            case 0:
                data[at] = static_cast<std::uint8_t>(rng());
                break;
            case 1:
                data[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
                break;
            case 2: // a marker
                // The second byte runs from C0 to FE, so it can be a restart, end-of-image or any
                // other marker in that range, but never a stuffed zero or a fill byte.
                data.insert(data.begin() + static_cast<long>(at),
                            {0xFF, static_cast<std::uint8_t>(0xC0 + rng() % 0x3F)});
                break;
            case 3: // fill bytes
                data.insert(data.begin() + static_cast<long>(at), 1 + rng() % 3, 0xFF);
                break;
            default:
                data.resize(at);
                break;
            }
        }
        const Bytes tail = rng() % 2 == 0 ? Eoi() : Bytes(rng() % 4, 0xFF);
        // No outcome is laid down for a damaged file: it may convert or be refused, as long as
        // both sides do the same.
        ExpectSameAsRules(Headers(spec) + data + tail, "corrupt");
    }
}

// ctest runs these tests once more with GLINTWELL_NO_AVX2=1; the converter must then
// really use its plain kernels.
TEST(PictureConverterTest, PlainKernelsWhenAskedFor) {
    const char* no = std::getenv("GLINTWELL_NO_AVX2");
    // The null test comes first because strcmp must not be given a null pointer. In an ordinary
    // run the test is reported as skipped, not passed.
    if (no == nullptr || std::strcmp(no, "1") != 0) {
        GTEST_SKIP() << "GLINTWELL_NO_AVX2 is not 1";
    }
    EXPECT_FALSE(kernels::UsingAvx2());
}

} // namespace
} // namespace glintwell::test
