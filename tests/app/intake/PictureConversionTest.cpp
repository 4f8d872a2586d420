// Which decoder ConvertPicture gives a picture, and what it tells the user when it refuses
// one: baseline JPEGs to our own decoder exactly as before, other JPEGs and PNGs to the
// platform's decoders (here scripted), refusals before any decoder for what the file's
// structure already shows.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "CPictureConverter.h"
#include "FitChoice.h"
#include "LiteralModel.h"
#include "PictureBudget.h"
#include "PictureConversion.h"
#include "PictureFacts.h"
#include "ScreenRaster.h"
#include "SystemDecoders.h"

namespace glintwell::test {
namespace {

std::vector<std::uint8_t> Fixture(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(GLINTWELL_TEST_PICTURE).parent_path();
    std::ifstream in(dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A decoder that hands over a grey picture of the size it is told, as far as it is told.
class ScriptedDecoder final : public PictureDecoder {
public:
    Result Decode(std::span<const std::uint8_t>, DecodedRowSink& sink,
                  const StopRequest*) override {
        ++calls;
        if (result != Result::kDone)
            return result;
        if (!sink.Begin(width, height, RowLayout::kGrey))
            return Result::kStopped;
        const std::vector<std::uint8_t> row(width, 128);
        for (std::uint32_t y = 0; y < rows; ++y)
            sink.Rows(row.data(), row.size(), 1);
        return Result::kDone;
    }
    Result result = Result::kDone;
    std::uint32_t width = 40, height = 30, rows = 30;
    int calls = 0;
};

class PictureConversionTest : public ::testing::Test {
protected:
    PictureConversion Convert(const std::string& fixture, const PictureDecoders* with) {
        return ConvertPicture(Fixture(fixture), raster, with, *baseline);
    }
    ScriptedDecoder jpeg, png;
    PictureDecoders decoders{&jpeg, &png};
    std::vector<std::uint8_t> raster = std::vector<std::uint8_t>(kRasterBytes, 0xEE);
    std::unique_ptr<CPictureConverter> baseline = std::make_unique<CPictureConverter>();
};

TEST_F(PictureConversionTest, BaselineJpegsStayWithOurDecoderByteForByte) {
    const std::vector<std::uint8_t> file = Fixture("s420_83x61.jpg");
    std::vector<std::uint8_t> ours(kRasterBytes);
    ASSERT_TRUE(std::make_unique<CPictureConverter>()->Convert(file, ours));
    const PictureConversion c = ConvertPicture(file, raster, &decoders, *baseline);
    EXPECT_TRUE(c.converted) << c.refusal;
    EXPECT_TRUE(raster == ours);
    EXPECT_EQ(jpeg.calls + png.calls, 0);
}

TEST_F(PictureConversionTest, OtherJpegsAndPngsGoToThePlatformsDecoders) {
    EXPECT_TRUE(Convert("formats/progressive_420_83x61.jpg", &decoders).converted);
    EXPECT_TRUE(Convert("formats/arithmetic_444_83x61.jpg", &decoders).converted);
    EXPECT_EQ(jpeg.calls, 2);
    EXPECT_TRUE(Convert("formats/palette8_trns_37x23.png", &decoders).converted);
    EXPECT_EQ(png.calls, 1);
    // The 40 x 30 grey picture, fitted: 640 x 480 from column 80.
    EXPECT_EQ(raster[kRasterRowBytes * 200 + 3 * 79], 0);
    EXPECT_EQ(raster[kRasterRowBytes * 200 + 3 * 80], 128);
    EXPECT_EQ(raster[kRasterRowBytes * 200 + 3 * 720], 0);
}

TEST_F(PictureConversionTest, BaselineJpegsOurDecoderCannotLayOutGoToThePlatform) {
    EXPECT_TRUE(Convert("formats/baseline_separate_scans_83x61.jpg", &decoders).converted);
    EXPECT_TRUE(Convert("formats/baseline_sampling_4x2_83x61.jpg", &decoders).converted);
    EXPECT_EQ(jpeg.calls, 2);
    EXPECT_EQ(Convert("formats/baseline_separate_scans_83x61.jpg", nullptr).refusal,
              CPictureConverter::RefusalText(CPictureConverter::Refusal::kSeparateScans));
}

TEST_F(PictureConversionTest, WithoutPlatformDecodersOurDecodersRefusalsStand) {
    EXPECT_EQ(Convert("formats/progressive_420_83x61.jpg", nullptr).refusal,
              CPictureConverter::RefusalText(CPictureConverter::Refusal::kProgressive));
    EXPECT_EQ(Convert("formats/rgb8_37x23.png", nullptr).refusal, "not a JPEG file");
}

struct RefusalRow {
    const char* name;
    const char* fixture;
    PictureDecoder::Result result;
    std::uint32_t rows; // rows the decoder hands over of 30
    std::uint32_t width;
    std::string refusal;
    int decoderCalls;
};

class PictureRefusalTest : public PictureConversionTest,
                           public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(PictureRefusalTest, SaysWhy) {
    const RefusalRow& row = GetParam();
    jpeg.result = png.result = row.result;
    jpeg.rows = png.rows = row.rows;
    jpeg.width = png.width = row.width;
    const PictureConversion c = Convert(row.fixture, &decoders);
    EXPECT_FALSE(c.converted);
    EXPECT_EQ(c.refusal, row.refusal);
    EXPECT_EQ(jpeg.calls + png.calls, row.decoderCalls);
}

using R = PictureDecoder::Result;
const std::string kCut = "the picture data ends too early: the file is cut short or damaged";

INSTANTIATE_TEST_SUITE_P(
    Rows, PictureRefusalTest,
    ::testing::Values(
        RefusalRow{"CutJpeg", "formats/cut_progressive_420_83x61.jpg", R::kDone, 30, 40, kCut, 0},
        RefusalRow{"CutPng", "formats/cut_rgb8_37x23.png", R::kDone, 30, 40, kCut, 0},
        RefusalRow{"Cmyk", "formats/cmyk_progressive_16x16.jpg", R::kDone, 30, 40,
                   "CMYK JPEG: only colour (RGB or YCbCr) and greyscale JPEGs can be loaded; "
                   "save the picture again in RGB colour",
                   0},
        RefusalRow{"TwelveBit", "formats/precision12_16x16.jpg", R::kDone, 30, 40,
                   "12-bit JPEG: only 8-bit JPEGs can be loaded; save the picture again as an "
                   "8-bit JPEG",
                   0},
        RefusalRow{"RowsMissing", "formats/rgb8_37x23.png", R::kDone, 29, 40, kCut, 1},
        RefusalRow{"DecoderFindsItCut", "formats/rgb8_37x23.png", R::kCutShort, 30, 40, kCut, 1},
        RefusalRow{"Damaged", "formats/rgb8_37x23.png", R::kDamaged, 30, 40,
                   "the picture data is damaged and cannot be decoded", 1},
        RefusalRow{"Unsupported", "formats/progressive_grey_45x30.jpg", R::kUnsupported, 30, 40,
                   "this kind of picture cannot be decoded on this system; save it again as a "
                   "baseline JPEG or a PNG",
                   1},
        RefusalRow{"TooLarge", "formats/rgb8_37x23.png", R::kDone, 30, 70000,
                   "the picture is too large: at most 65,535 pixels wide or high and "
                   "134,217,728 pixels in all can be loaded",
                   1},
        RefusalRow{"NoMemory", "formats/rgb8_37x23.png", R::kNoMemory, 30, 40,
                   "not enough memory to decode the picture", 1}),
    [](const ::testing::TestParamInfo<RefusalRow>& info) { return info.param.name; });

// ---- Exif orientation through the platform's decoder --------------------------------

// `jpeg` with an Exif segment (little-endian, one directory entry) holding `orientation`
// right after its start-of-image marker.
std::vector<std::uint8_t> WithOrientation(const std::vector<std::uint8_t>& jpeg, int orientation) {
    const std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0,             // header
                                            1, 0,                                    // one entry
                                            0x12, 0x01, 3, 0, 1, 0, 0, 0,            // tag 274
                                            static_cast<std::uint8_t>(orientation), 0, 0, 0,
                                            0, 0, 0, 0};                             // no next
    const std::size_t length = 2 + 6 + tiff.size();
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    const std::uint8_t head[] = {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8),
                                 static_cast<std::uint8_t>(length), 'E', 'x', 'i', 'f', 0, 0};
    out.insert(out.end(), std::begin(head), std::end(head));
    out.insert(out.end(), tiff.begin(), tiff.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// Keeps every decoded row in the decoder's layout.
class KeepRows final : public DecodedRowSink {
public:
    bool Begin(std::uint32_t w, std::uint32_t h, RowLayout l) override {
        width = w, height = h, layout = l;
        return true;
    }
    void Rows(const std::uint8_t* rows, std::size_t stride, std::uint32_t count) override {
        const std::size_t bytes = std::size_t{width} * BytesPerPixel(layout);
        for (std::uint32_t r = 0; r < count; ++r)
            pixels.insert(pixels.end(), rows + r * stride, rows + r * stride + bytes);
    }
    std::uint32_t width = 0, height = 0;
    RowLayout layout = RowLayout::kRgb;
    std::vector<std::uint8_t> pixels;
};

class OrientationTest : public ::testing::TestWithParam<int> {};

// The raster of a turned progressive JPEG is that of the decoded picture turned upright
// by hand, then fitted.
TEST_P(OrientationTest, PlatformDecodedJpegsAreTurnedUprightBeforeTheFit) {
    const int orientation = GetParam();
    const std::vector<std::uint8_t> stored = Fixture("formats/progressive_420_83x61.jpg");
    KeepRows decoded;
    ASSERT_EQ(platform::SystemPictureDecoders().jpeg->Decode(stored, decoded, nullptr),
              PictureDecoder::Result::kDone);
    const std::uint32_t w = decoded.width, h = decoded.height;
    const bool swap = orientation >= 5;
    const std::uint32_t uw = swap ? h : w, uh = swap ? w : h;
    const std::uint32_t bpp = BytesPerPixel(decoded.layout);
    std::vector<std::uint8_t> upright(std::size_t{uw} * uh * bpp);
    for (std::uint32_t y = 0; y < uh; ++y) {
        for (std::uint32_t x = 0; x < uw; ++x) {
            std::uint32_t sx = x, sy = y;
            switch (orientation) {
            case 2: sx = w - 1 - x; break;
            case 3: sx = w - 1 - x, sy = h - 1 - y; break;
            case 4: sy = h - 1 - y; break;
            case 5: sx = y, sy = x; break;
            case 6: sx = y, sy = h - 1 - x; break;
            case 7: sx = w - 1 - y, sy = h - 1 - x; break;
            case 8: sx = w - 1 - y, sy = x; break;
            default: break;
            }
            for (std::uint32_t k = 0; k < bpp; ++k)
                upright[(std::size_t{y} * uw + x) * bpp + k] =
                    decoded.pixels[(std::size_t{sy} * w + sx) * bpp + k];
        }
    }
    std::vector<std::uint8_t> expected(kRasterBytes);
    auto fit = std::make_unique<DecodedRowFit>();
    ASSERT_EQ(fit->Begin(uw, uh, decoded.layout, expected.data()), DecodedRowFit::Start::kOk);
    fit->AddRows(upright.data(), std::size_t{uw} * bpp, uh);
    ASSERT_TRUE(fit->Finish());

    std::vector<std::uint8_t> raster(kRasterBytes);
    auto baseline = std::make_unique<CPictureConverter>();
    const PictureConversion c = ConvertPicture(WithOrientation(stored, orientation), raster,
                                               &platform::SystemPictureDecoders(), *baseline);
    ASSERT_TRUE(c.converted) << c.refusal;
    EXPECT_TRUE(raster == expected) << "orientation " << orientation;
}

INSTANTIATE_TEST_SUITE_P(AllEight, OrientationTest, ::testing::Range(1, 9));

// A PNG with transparency, through the platform's decoder, against the plain rules taken
// on the decoded picture: laid on white, filling the screen, and on its edge colour.
TEST(TransparentPictureTest, TransparencyIsLaidOnTheChosenMarginColour) {
    const std::vector<std::uint8_t> file = Fixture("formats/rgba8_37x23.png");
    KeepRows decoded;
    ASSERT_EQ(platform::SystemPictureDecoders().png->Decode(file, decoded, nullptr),
              PictureDecoder::Result::kDone);
    ASSERT_EQ(BytesPerPixel(decoded.layout), 4u);
    const bool rgb = decoded.layout == RowLayout::kRgba;
    const std::size_t pixels = std::size_t{decoded.width} * decoded.height;
    std::vector<std::uint8_t> bgr(pixels * 3), alpha(pixels);
    bool transparent = false;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = &decoded.pixels[i * 4];
        bgr[i * 3] = rgb ? p[2] : p[0];
        bgr[i * 3 + 1] = p[1];
        bgr[i * 3 + 2] = rgb ? p[0] : p[2];
        alpha[i] = p[3];
        transparent = transparent || p[3] < 255;
    }
    ASSERT_TRUE(transparent) << "the fixture has no transparency";
    const MarginColour white{false, 255, 255, 255};
    for (const FitChoice& choice : {FitChoice{FitMode::kFit, white}, FitChoice{FitMode::kFill, white},
                                    FitChoice{FitMode::kFit, {true, 0, 0, 0}}}) {
        SCOPED_TRACE(FitModeText(choice.mode) + " on " + MarginColourText(choice.margin));
        std::vector<std::uint8_t> raster(kRasterBytes);
        auto baseline = std::make_unique<CPictureConverter>();
        const PictureConversion c =
            ConvertPicture(file, raster, &platform::SystemPictureDecoders(), *baseline, choice);
        ASSERT_TRUE(c.converted) << c.refusal;
        EXPECT_TRUE(raster == LiteralChoiceFit(bgr, &alpha, decoded.width, decoded.height, choice));
    }
}

// A decoder that hands over a picture whose left half is transparent and whose right half
// is opaque blue, as red, green, blue and alpha.
class HalfTransparentDecoder final : public PictureDecoder {
public:
    Result Decode(std::span<const std::uint8_t>, DecodedRowSink& sink,
                  const StopRequest*) override {
        ++calls;
        if (!sink.Begin(50, 30, RowLayout::kRgba))
            return Result::kStopped;
        std::vector<std::uint8_t> row(50 * 4);
        for (std::uint32_t x = 25; x < 50; ++x) {
            row[x * 4 + 2] = 255;
            row[x * 4 + 3] = 255;
        }
        for (int y = 0; y < 30; ++y)
            sink.Rows(row.data(), row.size(), 1);
        return Result::kDone;
    }
    int calls = 0;
};

TEST(TransparentPictureTest, OnTheEdgeColourThePictureIsDecodedTwice) {
    HalfTransparentDecoder png;
    PictureDecoders decoders{nullptr, &png};
    const std::vector<std::uint8_t> file = Fixture("formats/rgba8_37x23.png");
    std::vector<std::uint8_t> raster(kRasterBytes);
    auto baseline = std::make_unique<CPictureConverter>();
    ASSERT_TRUE(ConvertPicture(file, raster, &decoders, *baseline, {FitMode::kFit, {true, 0, 0, 0}})
                    .converted);
    EXPECT_EQ(png.calls, 2);
    // The ring's opaque pixels are all blue: the transparent half is laid on blue, and the
    // margins (800 x 480 fits a 50 x 30 picture exactly, so there are none) would be too.
    for (const std::size_t at : {std::size_t{0}, kRasterRowBytes * 240 + 3 * 200,
                                 kRasterRowBytes * 240 + 3 * 600}) {
        EXPECT_EQ(raster[at], 255) << at;
        EXPECT_EQ(raster[at + 1], 0) << at;
        EXPECT_EQ(raster[at + 2], 0) << at;
    }
    // Without the edge colour, once.
    ASSERT_TRUE(ConvertPicture(file, raster, &decoders, *baseline).converted);
    EXPECT_EQ(png.calls, 3);
    EXPECT_EQ(raster[0], 0);
}

TEST_F(PictureConversionTest, OtherFilesAreNotPictures) {
    const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(ConvertPicture(text, raster, &decoders, *baseline).refusal,
              "not a JPEG or PNG file: only JPEG and PNG pictures can be loaded");
}

// Files made to cost far more than they hold (scripts/make-crafted-pictures.py), through the
// platform's own decoders: each is refused for what it is before a decoder spends memory
// or time on it, or at the decoder's first warning.
struct CraftedCase {
    const char* file;
    const char* refusal;
};

class CraftedPictureTest : public ::testing::TestWithParam<CraftedCase> {};

constexpr char kEndsEarly[] = "the picture data ends too early: the file is cut short or damaged";

TEST_P(CraftedPictureTest, IsRefusedWithItsReason) {
    const std::filesystem::path dir = GLINTWELL_CRAFTED_PICTURES;
    std::ifstream in(dir / GetParam().file, std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
    ASSERT_FALSE(file.empty()) << GetParam().file;
    std::vector<std::uint8_t> raster(kRasterBytes);
    auto baseline = std::make_unique<CPictureConverter>();
    const PictureConversion c =
        ConvertPicture(file, raster, &platform::SystemPictureDecoders(), *baseline);
    EXPECT_FALSE(c.converted);
    EXPECT_EQ(c.refusal, GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CraftedPictureTest,
    ::testing::Values(
        CraftedCase{"no_data_arithmetic_progressive_10323x12288.jpg", kEndsEarly},
        CraftedCase{"no_data_arithmetic_progressive_16x16.jpg", kEndsEarly},
        CraftedCase{"no_data_arithmetic_sequential_10323x12288.jpg", kEndsEarly},
        CraftedCase{"no_data_huffman_baseline_10323x12288.jpg", kEndsEarly},
        CraftedCase{"no_data_huffman_extended_10323x12288.jpg", kEndsEarly},
        CraftedCase{"no_data_huffman_progressive_10323x12288.jpg", kEndsEarly},
        CraftedCase{"wide_progressive_65500x2048.jpg", kClaimsTooMuchRefusal},
        CraftedCase{"empty_scans_1000.jpg", kEndsEarly},
        CraftedCase{"empty_scans_10000.jpg", kEndsEarly},
        CraftedCase{"tiny_scans_1000.jpg", kTooManyScansRefusal},
        CraftedCase{"interlaced_at_pixel_limit_16384x8192.png", kClaimsTooMuchRefusal}));

// Pictures made here whose cost is judged by the data their decoder reads.
namespace made {

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v >> 16);
    Put16(out, v & 0xFFFF);
}

// A progressive colour JPEG of 4096 x 4096 pixels (4:4:4, 100 MB of coefficients) with a few
// bytes of scan data, after `comments` comment segments of 65,533 bytes each.
std::vector<std::uint8_t> PaddedProgressiveJpeg(int comments) {
    std::vector<std::uint8_t> out{0xFF, 0xD8};
    const auto segment = [&out](std::uint8_t marker, const std::vector<std::uint8_t>& body) {
        out.push_back(0xFF);
        out.push_back(marker);
        Put16(out, static_cast<std::uint32_t>(body.size() + 2));
        out.insert(out.end(), body.begin(), body.end());
    };
    for (int i = 0; i < comments; ++i)
        segment(0xFE, std::vector<std::uint8_t>(65533, 'x'));
    std::vector<std::uint8_t> dqt{0x00};
    dqt.insert(dqt.end(), 64, 1);
    segment(0xDB, dqt);
    std::vector<std::uint8_t> dht{0x00, 0x01};
    dht.insert(dht.end(), 15, 0);
    dht.push_back(0x00);
    segment(0xC4, dht);
    std::vector<std::uint8_t> sof{8};
    Put16(sof, 4096);
    Put16(sof, 4096);
    sof.push_back(3);
    for (std::uint8_t c = 1; c <= 3; ++c)
        sof.insert(sof.end(), {c, 0x11, 0});
    segment(0xC2, sof);
    segment(0xDA, {3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 0, 0});
    out.insert(out.end(), 300, 0x00);
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// Bits into a deflate stream, first bit lowest.
class DeflateBits {
public:
    void Put(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            if (used_ == 0)
                bytes_.push_back(0);
            bytes_.back() |= static_cast<std::uint8_t>(((value >> i) & 1) << used_);
            used_ = (used_ + 1) % 8;
        }
    }
    // A Huffman code, its first bit the highest.
    void PutCode(std::uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i)
            Put((code >> i) & 1, 1);
    }
    std::vector<std::uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    int used_ = 0;
};

// A black 1-bit greyscale PNG of `width` x `height` pixels: its rows (filter byte and pixels,
// all zero) deflated with the fixed codes, a 258-byte copy of the byte before in 13 bits.
std::vector<std::uint8_t> FlatPng(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t raw = std::uint64_t{height} * (1 + (width + 7) / 8);
    DeflateBits bits;
    bits.Put(1, 1); // the last block
    bits.Put(1, 2); // fixed codes
    bits.PutCode(0x30, 8); // literal 0
    std::uint64_t left = raw - 1;
    for (; left >= 258; left -= 258) {
        bits.PutCode(0xC5, 8); // length 258
        bits.PutCode(0, 5);    // distance 1
    }
    for (; left > 0; --left)
        bits.PutCode(0x30, 8);
    bits.PutCode(0, 7); // end of block
    std::vector<std::uint8_t> zlib{0x78, 0x01};
    zlib.insert(zlib.end(), bits.Bytes().begin(), bits.Bytes().end());
    // Adler-32 of `raw` zero bytes: 1, and `raw` times 1 summed.
    Put32(zlib, static_cast<std::uint32_t>((raw % 65521) << 16 | 1));

    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const auto chunk = [&out](const char* type, const std::vector<std::uint8_t>& data) {
        Put32(out, static_cast<std::uint32_t>(data.size()));
        const std::size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        std::uint32_t crc = 0xFFFFFFFFu;
        for (std::size_t i = start; i < out.size(); ++i) {
            crc ^= out[i];
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
        Put32(out, crc ^ 0xFFFFFFFFu);
    };
    std::vector<std::uint8_t> header;
    Put32(header, width);
    Put32(header, height);
    header.insert(header.end(), {1, 0, 0, 0, 0}); // 1 bit, greyscale, not interlaced
    chunk("IHDR", header);
    chunk("IDAT", zlib);
    chunk("IEND", {});
    return out;
}

} // namespace made

// Comments and other segments count for nothing in what a picture may cost: padded out to
// 262 KB, a JPEG with a few bytes of scan data is refused as it is without the padding.
TEST(PictureAllowanceTest, PaddingDoesNotBuyAJpegMoreMemory) {
    std::vector<std::uint8_t> raster(kRasterBytes);
    auto baseline = std::make_unique<CPictureConverter>();
    for (const int comments : {0, 4}) {
        const std::vector<std::uint8_t> file = made::PaddedProgressiveJpeg(comments);
        const PictureConversion c =
            ConvertPicture(file, raster, &platform::SystemPictureDecoders(), *baseline);
        EXPECT_FALSE(c.converted) << comments;
        EXPECT_EQ(c.refusal, kClaimsTooMuchRefusal) << comments << " comment segments";
    }
}

// A flat picture deflates to next to nothing; one whose rows fit in what its data can
// inflate to (1,032 times) holds every pixel it claims, and loads on every platform, even
// where the decoder holds it whole (24 megapixels, 96 MB at 4 bytes a pixel, from 22 KB).
TEST(PictureAllowanceTest, AFlatPngItsFileCanHoldLoads) {
    const std::vector<std::uint8_t> file = made::FlatPng(6000, 4000);
    const PictureFacts facts = ReadPictureFacts(file);
    ASSERT_TRUE(facts.complete);
    EXPECT_LE(PngInflatedBytes(facts), facts.coded_bytes * kDeflateMostExpansion);
    EXPECT_GE(WorkingBytesAllowed(facts), DecodedPictureBytes(facts, 4));

    std::vector<std::uint8_t> raster(kRasterBytes);
    auto baseline = std::make_unique<CPictureConverter>();
    const PictureConversion c =
        ConvertPicture(file, raster, &platform::SystemPictureDecoders(), *baseline);
    EXPECT_TRUE(c.converted) << c.refusal;
}

// A stop requested before the conversion ends it in every decoder, as stopped.
TEST_F(PictureConversionTest, AStopRequestEndsEveryDecoder) {
    StopRequest stop;
    stop.Request();
    for (const char* name : {"s420_83x61.jpg", "formats/progressive_420_83x61.jpg",
                             "formats/arithmetic_444_83x61.jpg", "formats/rgb8_37x23.png",
                             "formats/rgb8_interlaced_37x23.png"}) {
        const PictureConversion c = ConvertPicture(
            Fixture(name), raster, &platform::SystemPictureDecoders(), *baseline, {}, &stop);
        EXPECT_FALSE(c.converted) << name;
        EXPECT_TRUE(c.stopped) << name;
        EXPECT_EQ(c.refusal, "the conversion was stopped") << name;
    }
    // The converter is not left stopped.
    EXPECT_TRUE(ConvertPicture(Fixture("s420_83x61.jpg"), raster, &decoders, *baseline).converted);
}

} // namespace
} // namespace glintwell::test
