// glintwell-cli convert, run as a user runs it: real files in a temporary folder.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "CPictureConverter.h"
#include "CliProcess.h"
#include "PictureFiles.h"
#include "ScreenRaster.h"
#include "SplashImage.h"

namespace glintwell {
namespace {

using RunResult = test::CliResult;

// Runs the convert command as a separate process on files in a temporary folder, then checks its
// exit status, its messages and the files it leaves. The expected splash images aren't stored: the
// tests build them in this process with CPictureConverter and BuildSplashImage and compare byte
// for byte, so they show that the command passes its options on correctly, not that the conversion
// itself is right. Statuses are kept apart: 1 for a picture that can't be converted, 2 for bad
// arguments, 3 for an unreadable picture, 4 for an unwritable output. Failure tests also list the
// folder, since a failed run must leave no new file.
class ConvertCommandTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so each starts with an empty folder,
    // which is removed with its contents afterwards.
    QTemporaryDir dir;
    const QString picture =
        QString::fromStdString((testing::FixtureDir() / "s420_83x61.jpg").string());

    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // Passes no working folder or environment, so the program inherits this process's; file
    // arguments should therefore be full paths, as Path() gives.
    static RunResult Run(const QStringList& args) {
        return test::RunCli(QStringList{QStringLiteral("convert")} + args);
    }

    // A file that can't be opened reads as an empty array, so a missing output shows up as a wrong
    // size rather than as an error here.
    static QByteArray ReadFile(const QString& path) { return test::ReadWholeFile(path); }

    // The ASSERT macros need a function returning void, and they leave only this helper: after a
    // failed write the calling test is marked failed but runs on.
    static void WriteFile(const QString& path, const QByteArray& data) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(data), data.size());
    }

    // The folder's file names, to show that nothing (not even a temporary file) was left.
    std::vector<std::string> Files() const {
        // Subfolders aren't listed, so a test that makes one has to look inside it separately. The
        // names come in QDir's default order, by name, which lets callers compare with a fixed
        // list.
        std::vector<std::string> names;
        for (const QString& name :
             QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
            names.push_back(name.toStdString());
        return names;
    }

    // The raster the converter itself makes of the picture.
    std::vector<std::uint8_t> Raster() const {
        const std::vector<std::uint8_t> jpeg = testing::ReadBytes(picture.toStdString());
        std::vector<std::uint8_t> raster(kRasterBytes);
        // No SetFit call: this is the raster for the default choices, and so matches only runs
        // without --fit or --background.
        CPictureConverter converter;
        // EXPECT rather than ASSERT, because an ASSERT can't be used in a function that returns a
        // value.
        EXPECT_TRUE(converter.Convert(jpeg, raster));
        return raster;
    }
};

// One way of giving the pixel format on the command line, and the format code the splash image
// must then have.
struct FormatCase {
    const char* name;
    QStringList format_args;
    std::uint32_t code;
};

// GoogleTest finds this by argument lookup and prints the case's name in failure reports instead
// of a dump of the struct's bytes.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class ConvertFormatTest : public ConvertCommandTest,
                          public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ConvertFormatTest, WritesSplashImageAndPng) {
    const FormatCase& c = GetParam();
    const RunResult r = Run(QStringList{picture, QStringLiteral("-o"), Path("splash.bin"),
                                        QStringLiteral("--png"), Path("splash.png")} +
                            c.format_args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    const std::vector<std::uint8_t> raster = Raster();
    std::vector<std::uint8_t> expected(SplashImageSize(c.code));
    // The return value is the number of bytes built; anything but the full size means there is no
    // valid image to compare with.
    ASSERT_EQ(BuildSplashImage(raster, c.code, expected), expected.size());
    const QByteArray written = ReadFile(Path("splash.bin"));
    // Must stop the test on a mismatch: std::equal below reads expected.size() bytes from the
    // written data and would run past the end of a shorter file.
    ASSERT_EQ(static_cast<std::size_t>(written.size()), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(),
                           reinterpret_cast<const std::uint8_t*>(written.constData())));

    QImage png(Path("splash.png"));
    ASSERT_FALSE(png.isNull());
    ASSERT_EQ(png.width(), kScreenWidth);
    ASSERT_EQ(png.height(), kScreenHeight);
    // The loaded image may have another pixel layout; after this each pixel is three bytes in the
    // order red, green, blue.
    png = png.convertToFormat(QImage::Format_RGB888);
    int mismatches = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
        // Rows are fetched one at a time because QImage may pad its lines, so its row length need
        // not equal kRasterRowBytes.
        const std::uint8_t* line = png.constScanLine(y);
        const std::uint8_t* want = &raster[y * kRasterRowBytes];
        for (int x = 0; x < kScreenWidth; ++x) {
            // The raster holds blue, green, red, so the outer two bytes are compared crosswise:
            // for x = 1, the PNG's red at line[3] goes with want[5] and its blue at line[5] with
            // want[3]. Each differing pixel adds one, which gives a single failure with a count
            // instead of one per pixel.
            mismatches += line[3 * x] != want[3 * x + 2] || line[3 * x + 1] != want[3 * x + 1] ||
                          line[3 * x + 2] != want[3 * x];
        }
    }
    EXPECT_EQ(mismatches, 0) << "PNG pixels differ from the screen raster";
    EXPECT_EQ(Files(), (std::vector<std::string>{"splash.bin", "splash.png"}));
}

// Leaving the option out must give the same result as 5, and the joined form the same as the
// separate one. The names become part of the test names, so they may hold only letters, digits and
// underscores and must differ.
INSTANTIATE_TEST_SUITE_P(
    Formats, ConvertFormatTest,
    ::testing::Values(FormatCase{"default", {}, kPixelFormat16Bit},
                      FormatCase{"five", {"--format", "5"}, kPixelFormat16Bit},
                      FormatCase{"three", {"--format", "3"}, kPixelFormat18Bit},
                      FormatCase{"three_joined", {"--format=3"}, kPixelFormat18Bit}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConvertCommandTest, ReplacesAnExistingOutput) {
    // Ten bytes are far fewer than a splash image, so the size check below tells the old content
    // from the new. The run also covers the long, joined spelling of -o.
    WriteFile(Path("splash.bin"), QByteArray(10, 'x'));
    const RunResult r = Run({picture, QStringLiteral("--output=") + Path("splash.bin")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(Path("splash.bin")).size(),
              static_cast<qsizetype>(SplashImageSize(kPixelFormat16Bit)));
}

TEST_F(ConvertCommandTest, PictureThatCannotBeConvertedLeavesOutputsAlone) {
    const QString bad = Path("notes.jpg");
    WriteFile(bad, QByteArray("this is not a picture\n"));
    const QByteArray before("previous splash image");
    WriteFile(Path("splash.bin"), before);

    // Both outputs are asked for, one existing and one new: the first must keep its bytes and the
    // second must not appear.
    const RunResult r = Run({bad, QStringLiteral("-o"), Path("splash.bin"), QStringLiteral("--png"),
                             Path("splash.png")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Problem converting image " + bad.toStdString() + ".\nnot a JPEG or PNG file: only JPEG and PNG pictures can be loaded\n");
    EXPECT_EQ(ReadFile(Path("splash.bin")), before);
    EXPECT_EQ(Files(), (std::vector<std::string>{"notes.jpg", "splash.bin"}));
}

TEST_F(ConvertCommandTest, CutOffPictureIsNotConverted) {
    const QByteArray whole = ReadFile(picture);
    // The first half keeps the start of a real JPEG, so the file is recognised as one and fails
    // for its missing end, not for its type.
    WriteFile(Path("cut.jpg"), whole.left(whole.size() / 2));
    const RunResult r = Run({Path("cut.jpg"), QStringLiteral("-o"), Path("splash.bin")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Problem converting image " + Path("cut.jpg").toStdString() +
                         ".\nthe picture data ends too early: the file is cut short or damaged\n");
    EXPECT_EQ(Files(), std::vector<std::string>{"cut.jpg"});
}

TEST_F(ConvertCommandTest, UnreadablePictureHasItsOwnStatus) {
    // Two inputs that can't be read as a file: a name that doesn't exist, and a folder.
    for (const QString& input : {Path("missing.jpg"), dir.path()}) {
        const RunResult r = Run({input, QStringLiteral("-o"), Path("splash.bin")});
        EXPECT_EQ(r.status, 3) << input.toStdString();
        EXPECT_NE(r.err.find("cannot read \"" + input.toStdString() + "\": "), std::string::npos)
            << r.err;
        EXPECT_TRUE(Files().empty());
    }
}

TEST_F(ConvertCommandTest, UnwritableOutputHasItsOwnStatus) {
    const QString splash = Path("no-such-folder/splash.bin");
    RunResult r = Run({picture, QStringLiteral("-o"), splash});
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("cannot write " + splash.toStdString()), std::string::npos) << r.err;

    const QString png = Path("no-such-folder/splash.png");
    // Here the splash image could be written and only the PNG can't, which must still count as a
    // failure of the whole run.
    r = Run({picture, QStringLiteral("-o"), Path("splash.bin"), QStringLiteral("--png"), png});
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("cannot write " + png.toStdString()), std::string::npos) << r.err;
    // All outputs or none: no new splash image is left behind.
    EXPECT_TRUE(Files().empty());
}

TEST_F(ConvertCommandTest, OneUnwritableOutputLeavesTheOtherUntouched) {
    QFile old(Path("splash.bin"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old splash");
    // Closing flushes the buffered bytes to disk; otherwise the program could find the file still
    // empty.
    old.close();
    // The PNG cannot be written, then the splash image cannot.
    RunResult r = Run({picture, QStringLiteral("-o"), Path("splash.bin"), QStringLiteral("--png"),
                       Path("no-such-folder/splash.png")});
    EXPECT_EQ(r.status, 4);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("png")));
    // The reverse of the first run: now the PNG has a valid place and the splash image has none.
    r = Run({picture, QStringLiteral("-o"), Path("no-such-folder/splash.bin"),
             QStringLiteral("--png"), Path("png/splash.png")});
    EXPECT_EQ(r.status, 4);
    // Files() doesn't look into subfolders, so the new folder is checked on its own.
    EXPECT_TRUE(QDir(Path("png")).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(Files(), std::vector<std::string>{"splash.bin"});
    QFile kept(Path("splash.bin"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old splash"));
}

// The table is built before any fixture exists, when the temporary folder's path isn't known yet,
// hence the placeholders in args. The message need only be part of the error output.
struct UsageCase {
    const char* name;
    QStringList args; // "PIC" and "OUT" stand for a picture and an output path
    const char* message;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class ConvertUsageTest : public ConvertCommandTest,
                         public ::testing::WithParamInterface<UsageCase> {};

TEST_P(ConvertUsageTest, BadArgumentsAreRefused) {
    QStringList args;
    // Only a whole argument is replaced; a joined form such as "--output=OUT" would reach the
    // program unchanged.
    for (const QString& a : GetParam().args)
        args << (a == "PIC" ? picture : a == "OUT" ? Path("splash.bin") : a);
    const RunResult r = Run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("glintwell-cli convert --help"), std::string::npos) << r.err;
    EXPECT_TRUE(Files().empty());
}

// With no arguments both picture and output are missing, and the case "nothing" fixes that the
// picture is reported. An option at the end of the line ("needs a value") is told apart from one
// given an empty string ("needs a file name"), and repeating an option is refused even when both
// values are the same.
INSTANTIATE_TEST_SUITE_P(
    Usage, ConvertUsageTest,
    ::testing::Values(
        UsageCase{"nothing", {}, "missing the picture"},
        UsageCase{"no_output", {"PIC"}, "missing -o"},
        UsageCase{"no_picture", {"-o", "OUT"}, "missing the picture"},
        UsageCase{"output_without_value", {"PIC", "-o"}, "-o needs a value"},
        UsageCase{"empty_output", {"PIC", "-o", ""}, "-o needs a file name"},
        UsageCase{"format_4", {"PIC", "-o", "OUT", "--format", "4"}, "must be 3 or 5"},
        UsageCase{"format_word", {"PIC", "-o", "OUT", "--format=five"}, "must be 3 or 5"},
        UsageCase{"unknown_option", {"PIC", "-o", "OUT", "--quality", "9"}, "unknown option"},
        UsageCase{"two_pictures", {"PIC", "PIC", "-o", "OUT"}, "one picture at a time"},
        UsageCase{"output_twice", {"PIC", "-o", "OUT", "-o", "OUT"}, "more than once"},
        UsageCase{"fit_stretch", {"PIC", "-o", "OUT", "--fit", "stretch"},
                  "--fit must be fit or fill, not 'stretch'"},
        UsageCase{"fit_without_value", {"PIC", "-o", "OUT", "--fit"}, "--fit needs a value"},
        UsageCase{"fit_twice", {"PIC", "-o", "OUT", "--fit=fit", "--fit=fill"}, "more than once"},
        UsageCase{"background_red", {"PIC", "-o", "OUT", "--background=red"},
                  "--background must be black, white, edge or #RRGGBB"},
        UsageCase{"background_short_hex", {"PIC", "-o", "OUT", "--background", "#FFF"},
                  "--background must be black, white, edge or #RRGGBB"},
        UsageCase{"dither_bayer", {"PIC", "-o", "OUT", "--dither", "bayer"},
                  "--dither must be none, ordered or diffuse, not 'bayer'"},
        UsageCase{"dither_twice", {"PIC", "-o", "OUT", "--dither=none", "--dither=diffuse"},
                  "more than once"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConvertCommandTest, TheChosenFitBackgroundAndDitherAreWhatIsWritten) {
    const std::vector<std::uint8_t> jpeg = testing::ReadBytes(picture.toStdString());
    struct Case {
        QStringList args;
        FitChoice choice;
    };
    // The background is an edge flag followed by blue, green, red, so "#1e90c8" becomes 0xC8,
    // 0x90, 0x1E. Parts left out of a choice keep their defaults, and the last case expects
    // --dither=none to equal choosing nothing.
    const Case cases[] = {
        {{"--fit", "fill", "--background", "white"}, {FitMode::kFill, {false, 255, 255, 255}}},
        {{"--background=edge"}, {FitMode::kFit, {true, 0, 0, 0}}},
        {{"--fit=fit", "--background", "#1e90c8"}, {FitMode::kFit, {false, 0xC8, 0x90, 0x1E}}},
        {{"--dither", "ordered", "--background", "#1e90c8"},
         {FitMode::kFit, {false, 0xC8, 0x90, 0x1E}, DitherMode::kOrdered}},
        {{"--dither=diffuse", "--fit", "fill"}, {FitMode::kFill, {}, DitherMode::kDiffuse}},
        {{"--dither=none"}, {}},
    };
    for (const Case& c : cases) {
        // Names the arguments in any failure below, since all cases share the same checks.
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const RunResult r =
            Run(QStringList{picture, QStringLiteral("-o"), Path("splash.bin")} + c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::uint8_t> raster(kRasterBytes), expected(SplashImageSize(kPixelFormat16Bit));
        CPictureConverter converter;
        converter.SetFit(c.choice);
        ASSERT_TRUE(converter.Convert(jpeg, raster));
        // Dithering takes the covered area as well as the raster, so Covered() has to come from
        // the converter that has just made this raster.
        ASSERT_EQ(BuildSplashImage(raster, kPixelFormat16Bit, expected, c.choice.dither,
                                   converter.Covered()),
                  expected.size());
        const QByteArray written = ReadFile(Path("splash.bin"));
        ASSERT_EQ(static_cast<std::size_t>(written.size()), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(),
                               reinterpret_cast<const std::uint8_t*>(written.constData())));
    }
    // The whole picture on black is what is written when nothing is chosen.
    std::vector<std::uint8_t> filled(kRasterBytes);
    CPictureConverter converter;
    converter.SetFit({FitMode::kFill, {}});
    ASSERT_TRUE(converter.Convert(jpeg, filled));
    // Shows that the fit matters for this picture: if filling gave the same raster as the default,
    // the cases above couldn't notice a --fit that was ignored.
    EXPECT_NE(filled, Raster());
}

TEST_F(ConvertCommandTest, HelpExplainsTheCommand) {
    // Help that was asked for is a success and goes to standard output, unlike the usage errors,
    // which go to standard error with status 2.
    const RunResult r = Run({QStringLiteral("--help")});
    EXPECT_EQ(r.status, 0);
    for (const char* text : {"Usage: glintwell-cli convert PICTURE -o SPLASH.bin", "--format",
                             "--png", "--fit fit|fill", "--background black|white|edge|#RRGGBB",
                             "--dither none|ordered|diffuse", "Exit status"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

} // namespace
} // namespace glintwell
