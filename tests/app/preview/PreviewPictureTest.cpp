// The preview is what the writer shows after a Load of the same picture, in both pixel
// formats, and a picture that cannot be used comes with its reason.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ActivityLog.h"
#include "CPictureConverter.h"
#include "LoadWorkflow.h"
#include "PreviewPicture.h"
#include "SimulatedWriter.h"
#include "SplashCapability.h"
#include "SplashImage.h"
#include "SplashReadBack.h"
#include "SystemFiles.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "UsbTransport.h"

namespace glintwell {
namespace {

using Bytes = std::vector<std::uint8_t>;

const std::filesystem::path kFixtures = GLINTWELL_PICTURE_FIXTURES;

// The blue-green-red screen raster as red-green-blue.
Bytes RgbOf(const Bytes& bgr) {
    // The output starts as zeros at the input's length, and the loop fills whole triples only: 10,
    // 20, 30 becomes 30, 20, 10. An empty raster gives an empty result, and one or two bytes left
    // over at the end would stay zero.
    Bytes rgb(bgr.size());
    for (std::size_t i = 0; i + 2 < bgr.size(); i += 3) {
        rgb[i] = bgr[i + 2];
        rgb[i + 1] = bgr[i + 1];
        rgb[i + 2] = bgr[i];
    }
    return rgb;
}

// Gives each test its own folder and one picture file object. The Load and the preview both read
// through that same object, so a difference between them cannot come from reading the file in two
// ways.
class PreviewPictureTest : public ::testing::Test {
protected:
    void SetUp() override { test::UseUtc(); }

    // Writes `bytes` as a picture file and returns its name.
    std::string Picture(const std::string& name, const Bytes& bytes) {
        // An ASSERT cannot be used in a function that returns a value, so a failed write is
        // recorded here and the name is returned all the same. Building the string from the byte
        // range keeps zero bytes, which would end a C string.
        EXPECT_TRUE(test::WriteFileText(dir_.File(name), std::string(bytes.begin(), bytes.end())));
        return dir_.File(name);
    }
    static Bytes Fixture(const char* name) { return test::ReadFileBytes(kFixtures / name); }

    test::TempDir dir_;
    std::unique_ptr<PictureFile> file_ = platform::NewPictureFile();
};

// ---------------------------------------------------------------------------------------

struct SameAsLoadRow {
    // The fields must agree with each other: the writer type decides which pixel format the Load
    // ends up with and where the splash is found. In the rows below, type 16 goes with the 18-bit
    // format and the fixed address, type 19 with the 16-bit format and the region 3 address.
    const char* fixture;
    std::uint32_t writerType;
    std::uint32_t format;
    std::uint32_t address;
};

// GoogleTest finds this by its name and the argument's type, and uses it to describe the parameter
// instead of dumping the struct's bytes.
void PrintTo(const SameAsLoadRow& row, std::ostream* os) {
    *os << row.fixture << " in format " << row.format;
}

class PreviewSameAsLoadTest : public PreviewPictureTest,
                              public ::testing::WithParamInterface<SameAsLoadRow> {};

// Loads the picture onto a simulated writer, reads the splash back out of that writer, and
// compares it byte for byte with a preview made separately from the same file. The expected
// picture thus comes from the Load itself, not from a stored image.
TEST_P(PreviewSameAsLoadTest, ShowsWhatTheWriterShowsAfterALoad) {
    const SameAsLoadRow& row = GetParam();
    const std::string picture = Picture("picture.jpg", Fixture(row.fixture));

    // A whole Load of the picture onto a simulated writer of that pixel format.
    test::FakeClock clock;
    std::unique_ptr<LogFile> logFile = platform::NewLogFile();
    ActivityLog log(*logFile, clock, dir_.Path().string(), "2.000");
    test::MemorySettingsStore settings;
    SimulatedWriter writer(row.writerType);
    UsbTransport transport(writer);
    {
        // The inner block ends the workflow before the writer is read back and before the preview
        // opens the picture through the same file object.
        LoadWorkflow workflow(log, settings, *file_, transport, clock);
        test::RecordingUi ui({picture});
        ASSERT_EQ(workflow.Run(ui), LoadOutcome::Loaded);
    }
    const auto shown = ReadBackSplash(writer, row.address);
    ASSERT_TRUE(shown.has_value());
    // Stops here if the row's format is not the one the Load used; the preview would otherwise be
    // made for another depth and the comparison would mean nothing.
    ASSERT_EQ(shown->pixelFormat, row.format);

    const PreviewPicture preview = MakePreviewPicture(*file_, picture, row.format);
    EXPECT_TRUE(preview.usable);
    EXPECT_EQ(preview.reason, "");
    EXPECT_EQ(preview.width, 800u);
    EXPECT_EQ(preview.height, 480u);
    ASSERT_EQ(preview.rgb.size(), 800u * 480u * 3u);
    // The read-back raster is blue first and the preview red first, so the raster is reordered
    // before the two are compared.
    EXPECT_TRUE(preview.rgb == RgbOf(shown->raster));
}

// Tests are named by index, Case0 onwards, because the fixture names hold slashes and dots, which
// test names may not, and one fixture appears twice.
INSTANTIATE_TEST_SUITE_P(
    BothFormats, PreviewSameAsLoadTest,
    ::testing::Values(
        // Enlarged, with margins left and right.
        SameAsLoadRow{"s420_83x61.jpg", 16, kPixelFormat18Bit, kFixedSplashAddress},
        SameAsLoadRow{"s420_83x61.jpg", 19, kPixelFormat16Bit,
                      SimulatedWriter::kDefaultRegion3Address},
        // Reduced, with a bottom margin row.
        SameAsLoadRow{"odd_grey_801x481.jpg", 16, kPixelFormat18Bit, kFixedSplashAddress},
        SameAsLoadRow{"s444_61x47.jpg", 19, kPixelFormat16Bit,
                      SimulatedWriter::kDefaultRegion3Address},
        // Through the platform's decoders: a progressive JPEG, a PNG with transparency.
        SameAsLoadRow{"formats/progressive_420_83x61.jpg", 19, kPixelFormat16Bit,
                      SimulatedWriter::kDefaultRegion3Address},
        SameAsLoadRow{"formats/palette8_trns_37x23.png", 16, kPixelFormat18Bit,
                      kFixedSplashAddress}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(PreviewPictureTest, ShowsWhatALoadWritesForEachFitMarginColourAndDither) {
    // Parts left out of a choice take their defaults, so the first three use the default dither
    // and the fourth also the default margin.
    const FitChoice choices[] = {{FitMode::kFill, {false, 255, 255, 255}},
                                 {FitMode::kFit, {true, 0, 0, 0}},
                                 {FitMode::kFit, {false, 0xC8, 0x90, 0x1E}},
                                 {FitMode::kFit, {}, DitherMode::kOrdered},
                                 {FitMode::kFill, {false, 255, 255, 255}, DitherMode::kDiffuse}};
    for (const char* fixture : {"s420_83x61.jpg", "formats/palette8_trns_37x23.png"}) {
        // The JPEG and then the PNG are written under the same bare name, so neither the Load nor
        // the preview can go by an extension.
        const std::string picture = Picture("picture", Fixture(fixture));
        // Made without a choice, as the yardstick for the last check in the loop.
        const PreviewPicture plain = MakePreviewPicture(*file_, picture, kPixelFormat18Bit);
        for (const FitChoice& choice : choices) {
            SCOPED_TRACE(std::string(fixture) + ", " + FitModeText(choice.mode) + " on " +
                         MarginColourText(choice.margin) + ", " + DitherModeText(choice.dither));
            test::FakeClock clock;
            std::unique_ptr<LogFile> logFile = platform::NewLogFile();
            ActivityLog log(*logFile, clock, dir_.Path().string(), "2.000");
            test::MemorySettingsStore settings;
            // A new writer for each choice, so a splash left by the choice before cannot pass for
            // this one.
            SimulatedWriter writer(16);
            UsbTransport transport(writer);
            {
                LoadWorkflow workflow(log, settings, *file_, transport, clock);
                // Has to come before Run, which does the whole Load.
                workflow.SetFitChoice(choice);
                test::RecordingUi ui({picture});
                ASSERT_EQ(workflow.Run(ui), LoadOutcome::Loaded);
            }
            const auto shown = ReadBackSplash(writer, kFixedSplashAddress);
            ASSERT_TRUE(shown.has_value());
            // The default allocator is spelled out only because the choice is the parameter after
            // it.
            const PreviewPicture preview = MakePreviewPicture(
                *file_, picture, kPixelFormat18Bit, BufferAllocator::Default(), choice);
            ASSERT_TRUE(preview.usable) << preview.reason;
            EXPECT_TRUE(preview.rgb == RgbOf(shown->raster));
            // Without this, a choice ignored by both the Load and the preview would still pass. It
            // needs each choice in the table to change the picture from the default one, so a
            // choice equal to the defaults cannot be added here.
            EXPECT_FALSE(preview.rgb == plain.rgb);
        }
    }
}

TEST_F(PreviewPictureTest, TheWritersDepthShowsInTheColours) {
    const std::string picture = Picture("picture.jpg", Fixture("s444_61x47.jpg"));
    const PreviewPicture deep = MakePreviewPicture(*file_, picture, kPixelFormat18Bit);
    const PreviewPicture shallow = MakePreviewPicture(*file_, picture, kPixelFormat16Bit);
    ASSERT_TRUE(deep.usable);
    ASSERT_TRUE(shallow.usable);
    EXPECT_FALSE(deep.rgb == shallow.rgb);
    // 5-6-5: each red is a 5-bit value widened to 8 bits by repeating its top bits.
    const auto widened5 = [](std::uint8_t v) {
        // Keeps the top five bits and rebuilds the low three from the highest of them. For 132 the
        // top is 16, and 128 | 4 gives 132 again, so it passes; 128 also has 16 on top but
        // rebuilds to 132, so it fails.
        const unsigned top = v >> 3;
        return static_cast<std::uint8_t>((top << 3) | (top >> 2)) == v;
    };
    bool allWidened = true;
    // Steps by whole pixels, so only the red bytes are looked at; green has six bits in this
    // format and would not fit the five-bit rule.
    for (std::size_t i = 0; i < shallow.rgb.size(); i += 3)
        allWidened = allWidened && widened5(shallow.rgb[i]);
    EXPECT_TRUE(allWidened);
}

// ---------------------------------------------------------------------------------------

class PreviewRefusedTest;

struct RefusedRow {
    const char* name;
    // A function rather than a finished name, because the rows are built before any test runs,
    // while the folder the file goes into belongs to the running test.
    std::function<std::string(PreviewRefusedTest&)> arrange; // gives the file name
    std::uint32_t format;
    std::string reason;
};

// The using declarations make the protected helpers public, since the rows' lambdas stand outside
// the class and could not call them otherwise.
class PreviewRefusedTest : public PreviewPictureTest,
                           public ::testing::WithParamInterface<RefusedRow> {
public:
    using PreviewPictureTest::Fixture;
    using PreviewPictureTest::Picture;
    // Only forms the name and writes nothing, which is how the MissingFile row gets a name with no
    // file behind it.
    std::string Path(const char* name) const { return dir_.File(name); }
};

// The file is arranged first, inside the running test. A refusal must then carry exactly the row's
// wording and no pixels.
TEST_P(PreviewRefusedTest, GivesTheReasonInWords) {
    const RefusedRow& row = GetParam();
    const std::string name = row.arrange(*this);
    const PreviewPicture preview = MakePreviewPicture(*file_, name, row.format);
    EXPECT_FALSE(preview.usable);
    EXPECT_EQ(preview.reason, row.reason);
    EXPECT_TRUE(preview.rgb.empty());
}

// The damage is done to a copy in memory, so the fixture on disk stays whole for the other tests.
Bytes Damaged(const char* fixture, const std::function<void(Bytes&)>& damage) {
    Bytes bytes = test::ReadFileBytes(kFixtures / fixture);
    damage(bytes);
    return bytes;
}

// The row names become test names, so they must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Reasons, PreviewRefusedTest,
    ::testing::Values(
        RefusedRow{"CutProgressive",
                   [](PreviewRefusedTest& t) {
                       return t.Picture("p.jpg", PreviewRefusedTest::Fixture(
                                                    "formats/cut_progressive_420_83x61.jpg"));
                   },
                   kPixelFormat16Bit,
                   CPictureConverter::RefusalText(CPictureConverter::Refusal::kDataEndsEarly)},
        RefusedRow{"TwelveBit",
                   [](PreviewRefusedTest& t) {
                       return t.Picture("a.jpg",
                                        PreviewRefusedTest::Fixture("formats/precision12_16x16.jpg"));
                   },
                   kPixelFormat18Bit,
                   "12-bit JPEG: only 8-bit JPEGs can be loaded; save the picture again as an "
                   "8-bit JPEG"},
        RefusedRow{"CutShort",
                   [](PreviewRefusedTest& t) {
                       // Keeps the first half of a good JPEG: the start is intact and the data
                       // runs out later.
                       return t.Picture("c.jpg", Damaged("s420_83x61.jpg",
                                                         [](Bytes& b) { b.resize(b.size() / 2); }));
                   },
                   kPixelFormat16Bit,
                   CPictureConverter::RefusalText(CPictureConverter::Refusal::kDataEndsEarly)},
        RefusedRow{"PngFile",
                   [](PreviewRefusedTest& t) {
                       // Sixteen bytes: the PNG signature, then the length 13 and the type of the
                       // header chunk, with none of its contents. That is enough to be taken for a
                       // PNG, so the reason is data that ends early and not an unreadable kind of
                       // file.
                       return t.Picture("p.png", Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                                       0, 0, 0, 13, 'I', 'H', 'D', 'R'});
                   },
                   kPixelFormat16Bit,
                   CPictureConverter::RefusalText(CPictureConverter::Refusal::kDataEndsEarly)},
        RefusedRow{"TextFile",
                   [](PreviewRefusedTest& t) {
                       // Readable, but no picture; the empty file in the next row is expected to
                       // give the same reason.
                       return t.Picture("notes.txt", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
                   },
                   kPixelFormat18Bit, "not a picture Glintwell can read"},
        RefusedRow{"EmptyFile",
                   [](PreviewRefusedTest& t) { return t.Picture("empty.jpg", Bytes{}); },
                   kPixelFormat16Bit, "not a picture Glintwell can read"},
        RefusedRow{"MissingFile", [](PreviewRefusedTest& t) { return t.Path("missing.jpg"); },
                   kPixelFormat16Bit, "the file cannot be opened"},
        RefusedRow{"Folder", [](PreviewRefusedTest& t) { return t.Path(""); }, kPixelFormat16Bit,
                   "the file cannot be opened"},
        RefusedRow{"NoName", [](PreviewRefusedTest&) { return std::string(); }, kPixelFormat16Bit,
                   "no picture chosen"},
        RefusedRow{
            "UnknownPixelFormat",
            [](PreviewRefusedTest& t) { return t.Picture("u.jpg", t.Fixture("s420_83x61.jpg")); },
            4, "the writer's pixel format is not known"}),
    [](const auto& info) { return std::string(info.param.name); });

// Fails the first, second and third allocation in turn. With failAt 0 the reason is about reading
// the file; with 1 and 2 it is about showing the picture. A change in the number or order of
// allocations in the preview code therefore shows up here.
TEST_F(PreviewPictureTest, MemoryFailuresAreReasonsToo) {
    const std::string picture = Picture("picture.jpg", Fixture("s420_83x61.jpg"));
    const char* expected[] = {"not enough memory to read the file",
                              "not enough memory to show the picture",
                              "not enough memory to show the picture"};
    for (std::size_t call = 0; call < 3; ++call) {
        // A new allocator each round, so that the allocations are counted from zero again.
        test::ScriptedAllocator allocator;
        allocator.failAt = call;
        const PreviewPicture preview =
            MakePreviewPicture(*file_, picture, kPixelFormat16Bit, allocator);
        EXPECT_FALSE(preview.usable) << "allocation " << call;
        EXPECT_EQ(preview.reason, expected[call]) << "allocation " << call;
    }
}

} // namespace
} // namespace glintwell
