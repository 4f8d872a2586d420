// glintwell-cli load, run as a user runs it, against the simulated writer. The process gets
// a home folder of its own, so its activity log and settings land in a temporary folder.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QColor>
#include <QImage>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "CPictureConverter.h"
#include "CliProcess.h"
#include "ScreenRaster.h"
#include "SplashImage.h"
#include "SplashImageReader.h"

namespace glintwell {
namespace {

using RunResult = test::CliResult;

class LoadCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        ASSERT_TRUE(QDir(home_.path()).mkdir(QStringLiteral("Documents")));
    }

    QString Path(const char* name) const { return home_.filePath(QString::fromUtf8(name)); }

    RunResult Run(const QStringList& args) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(".config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), Path(".local/share"));
        return test::RunCli(QStringList{QStringLiteral("load")} + args, home_.path(), env);
    }

    static QByteArray ReadFile(const QString& path) { return test::ReadWholeFile(path); }

    std::string Log() const { return ReadFile(Path("Documents/QVUpdate.log")).toStdString(); }
    std::string Settings() const {
        return ReadFile(Path(".config/Quorvale L.L.C./glintwell-cli.conf")).toStdString();
    }

    QTemporaryDir home_;
    const std::string picture_ = GLINTWELL_TEST_PICTURE;
};

TEST_F(LoadCommandTest, LoadsTheSimulatedWriterAndShowsWhatItHolds) {
    const RunResult r =
        Run({QString::fromStdString(picture_), QStringLiteral("--simulate"), QStringLiteral("16"),
             QStringLiteral("--show-written"), Path("written.png")});
    EXPECT_EQ(r.status, 0) << r.err;
    // The simulated writer held nothing (erased flash): no picture, so nothing is kept.
    EXPECT_FALSE(QDir(Path(".local/share/glintwell/backups")).exists());
    EXPECT_EQ(r.out, "Reading Picture...\nConverting Picture...\nErasing Old Splash Screen...\n"
                     "Loading New Splash Screen...\nThe writer showed no picture (its picture "
                     "area was empty): nothing to back up.\nWhat the writer now shows: " +
                         Path("written.png").toStdString() + "\n");
    // No progress bar: stderr is not a terminal here.
    EXPECT_EQ(r.err, "Success: Picture " + picture_ + " has been loaded.\n");

    const std::string log = Log();
    // A simulated Load says so in the log.
    EXPECT_NE(log.find(" - simulated writer, type 16: Version: 2.00\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" - Picture " + picture_ + " has been loaded.\n\n"), std::string::npos);
    EXPECT_TRUE(log.ends_with(" - Exiting\n"));
    EXPECT_NE(Settings().find("[Settings]\nSourceFile=" + picture_ + "\n"), std::string::npos)
        << Settings();

    // The PNG is the 18-bit splash image of the picture, unpacked again.
    const QByteArray jpeg = ReadFile(QString::fromStdString(picture_));
    std::vector<std::uint8_t> raster(kRasterBytes);
    CPictureConverter converter;
    ASSERT_TRUE(converter.Convert(
        std::span(reinterpret_cast<const std::uint8_t*>(jpeg.constData()), jpeg.size()), raster));
    std::vector<std::uint8_t> image(SplashImageSize(kPixelFormat18Bit));
    ASSERT_EQ(BuildSplashImage(raster, kPixelFormat18Bit, image), image.size());
    SplashPicture expected;
    ASSERT_TRUE(ReadSplashImage(image, expected));

    QImage png(Path("written.png"));
    ASSERT_EQ(png.width(), kScreenWidth);
    ASSERT_EQ(png.height(), kScreenHeight);
    png = png.convertToFormat(QImage::Format_RGB888);
    int mismatches = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
        const std::uint8_t* row = png.constScanLine(y);
        const std::uint8_t* bgr = expected.raster.data() + y * kRasterRowBytes;
        for (int x = 0; x < kScreenWidth; ++x) {
            if (row[3 * x] != bgr[3 * x + 2] || row[3 * x + 1] != bgr[3 * x + 1] ||
                row[3 * x + 2] != bgr[3 * x])
                ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(LoadCommandTest, LoadsThePictureAsFitBackgroundAndDitherSay) {
    // Without a dither, and with each.
    for (const DitherMode dither : {DitherMode::kNone, DitherMode::kOrdered, DitherMode::kDiffuse}) {
        SCOPED_TRACE(DitherModeText(dither));
        QStringList args{QString::fromStdString(picture_), QStringLiteral("--simulate"),
                         QStringLiteral("16"), QStringLiteral("--fit=fill"),
                         QStringLiteral("--background"), QStringLiteral("edge"),
                         QStringLiteral("--show-written"), Path("written.png")};
        if (dither != DitherMode::kNone)
            args << QStringLiteral("--dither") << QString::fromStdString(DitherModeText(dither));
        const RunResult r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // The command line's choice is not kept in its settings.
        EXPECT_EQ(Settings().find("FitMode"), std::string::npos) << Settings();
        EXPECT_EQ(Settings().find("Dither"), std::string::npos) << Settings();

        const QByteArray jpeg = ReadFile(QString::fromStdString(picture_));
        std::vector<std::uint8_t> raster(kRasterBytes);
        CPictureConverter converter;
        converter.SetFit({FitMode::kFill, {true, 0, 0, 0}});
        ASSERT_TRUE(converter.Convert(
            std::span(reinterpret_cast<const std::uint8_t*>(jpeg.constData()), jpeg.size()),
            raster));
        std::vector<std::uint8_t> image(SplashImageSize(kPixelFormat18Bit));
        ASSERT_EQ(BuildSplashImage(raster, kPixelFormat18Bit, image, dither, converter.Covered()),
                  image.size());
        SplashPicture expected;
        ASSERT_TRUE(ReadSplashImage(image, expected));
        QImage png(Path("written.png"));
        ASSERT_EQ(png.width(), kScreenWidth);
        png = png.convertToFormat(QImage::Format_RGB888);
        int mismatches = 0;
        for (int y = 0; y < kScreenHeight; ++y) {
            const std::uint8_t* row = png.constScanLine(y);
            const std::uint8_t* bgr = expected.raster.data() + y * kRasterRowBytes;
            for (int x = 0; x < kScreenWidth; ++x)
                mismatches += row[3 * x] != bgr[3 * x + 2] || row[3 * x + 1] != bgr[3 * x + 1] ||
                              row[3 * x + 2] != bgr[3 * x];
        }
        EXPECT_EQ(mismatches, 0);
    }
}

struct StatusRow {
    const char* name;
    QStringList args; // "%p" stands for the good picture, "%d" for the home folder
    int status;
    std::string errStart;
};

void PrintTo(const StatusRow& row, std::ostream* os) {
    *os << row.name;
}

class LoadCommandStatusTest : public LoadCommandTest,
                              public ::testing::WithParamInterface<StatusRow> {};

TEST_P(LoadCommandStatusTest, ExitsWithItsStatusAndSaysWhy) {
    QStringList args;
    for (QString a : GetParam().args) {
        a.replace(QStringLiteral("%p"), QString::fromStdString(picture_));
        a.replace(QStringLiteral("%d"), home_.path());
        args << a;
    }
    if (GetParam().name == std::string("NotAJpeg")) {
        QFile text(Path("notes.jpg"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("plain text\n");
    }
    const RunResult r = Run(args);
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    std::string expected = GetParam().errStart;
    const std::size_t at = expected.find("%d");
    if (at != std::string::npos)
        expected.replace(at, 2, home_.path().toStdString());
    EXPECT_TRUE(r.err.starts_with(expected)) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, LoadCommandStatusTest,
    ::testing::Values(
        StatusRow{"Refused",
                  {"%p", "--simulate", "5"},
                  1,
                  "Error: Maravel Flux doesn't support loading of splash screen at this time.\n"},
        StatusRow{"Missing",
                  {"%d/missing.jpg", "--simulate=18"},
                  3,
                  "File Error: Unable to open \"%d/missing.jpg\".\nthere is no file of that name\n"},
        StatusRow{"NotAJpeg",
                  {"%d/notes.jpg", "--simulate", "17"},
                  1,
                  "Convertion Error: Problem converting image %d/notes.jpg.\nnot a JPEG or PNG file: only "
                  "JPEG and PNG pictures can be loaded\n"},
        StatusRow{"NothingToShow",
                  {"%p", "--simulate", "21", "--show-written", "%d/w.png"},
                  1,
                  "Error: Kestova Sensor Board doesn't support"},
        StatusRow{"NoPicture", {"--simulate", "16"}, 2, "glintwell-cli load: missing the picture"},
        StatusRow{"BadType",
                  {"%p", "--simulate", "sixteen"},
                  2,
                  "glintwell-cli load: the writer type must be a number"},
        StatusRow{"ShowWithoutSimulate",
                  {"%p", "--show-written", "%d/w.png"},
                  2,
                  "glintwell-cli load: --show-written needs --simulate"},
        StatusRow{"UnknownOption", {"%p", "--fast"}, 2, "glintwell-cli load: unknown option"},
        StatusRow{"BadFit",
                  {"%p", "--simulate", "16", "--fit", "zoom"},
                  2,
                  "glintwell-cli load: --fit must be fit or fill, not 'zoom'"},
        StatusRow{"BadBackground",
                  {"%p", "--simulate", "16", "--background=#12345G"},
                  2,
                  "glintwell-cli load: --background must be black, white, edge or #RRGGBB"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadCommandTest, RemembersAndLogsTheFullPathOfARelativeName) {
    ASSERT_TRUE(QFile::copy(QString::fromStdString(picture_), Path("here.jpg")));
    const RunResult r = Run({QStringLiteral("here.jpg"), QStringLiteral("--simulate=16")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string full = Path("here.jpg").toStdString();
    EXPECT_EQ(r.err, "Success: Picture " + full + " has been loaded.\n");
    EXPECT_NE(Log().find(" - Picture " + full + " has been loaded.\n"), std::string::npos);
    EXPECT_NE(Settings().find("SourceFile=" + full + "\n"), std::string::npos) << Settings();
}

// An erased writer needs no backup, so a data folder that cannot be made is no matter.
TEST_F(LoadCommandTest, AnErasedWriterNeedsNoBackupFolder) {
    // A plain file where the data folder would be.
    QFile blocker(Path(".local"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const RunResult r =
        Run({QString::fromStdString(picture_), QStringLiteral("--simulate"), QStringLiteral("17")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("nothing to back up"), std::string::npos) << r.out;
    // No word of a backup; the data folder's other use, the job's recording, is said apart.
    EXPECT_TRUE(r.err.starts_with("Success: Picture " + picture_ + " has been loaded.\n")) << r.err;
    EXPECT_EQ(r.err.find("ackup"), std::string::npos) << r.err;
}

// glintwell-cli restore, with backups made by the Load's own code or by hand.
class RestoreCommandTest : public LoadCommandTest {
protected:
    RunResult Restore(const QStringList& args) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(".config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), Path(".local/share"));
        return test::RunCli(QStringList{QStringLiteral("restore")} + args, home_.path(), env);
    }

    // The splash image of the test picture in a pixel format, `cut` bytes short, as a file.
    QString SplashFile(const char* name, std::uint32_t format, std::size_t cut = 0) const {
        const QByteArray jpeg = ReadFile(QString::fromStdString(picture_));
        std::vector<std::uint8_t> raster(kRasterBytes);
        CPictureConverter converter;
        EXPECT_TRUE(converter.Convert(
            std::span(reinterpret_cast<const std::uint8_t*>(jpeg.constData()), jpeg.size()),
            raster));
        std::vector<std::uint8_t> image(SplashImageSize(format));
        EXPECT_EQ(BuildSplashImage(raster, format, image), image.size());
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(image.data()),
                   static_cast<qint64>(image.size() - cut));
        return Path(name);
    }
};

TEST_F(RestoreCommandTest, PutsABackupBackAndVerifiesIt) {
    const QString backup = SplashFile("kept.bin", kPixelFormat16Bit);
    const RunResult r = Restore({QStringLiteral("kept.bin"), QStringLiteral("--simulate"),
                                 QStringLiteral("18"), QStringLiteral("--verify")});
    EXPECT_EQ(r.status, 0) << r.err;
    // The simulated writer held no picture, so the restore kept none of it.
    EXPECT_EQ(r.out, "Reading Picture...\nErasing Old Splash Screen...\nLoading New Splash "
                     "Screen...\nThe writer showed no picture (its picture area was empty): "
                     "nothing to back up.\nVerified: the writer holds the picture as it was "
                     "sent.\n");
    EXPECT_EQ(r.err, "Success: Picture " + backup.toStdString() + " has been loaded.\n");
    EXPECT_NE(Log().find(" - Picture " + backup.toStdString() + " has been loaded.\n\n"),
              std::string::npos);
}

TEST_F(RestoreCommandTest, RefusesAWrongSizeBeforeAnyErase) {
    const QString backup = SplashFile("short.bin", kPixelFormat18Bit, 1);
    const RunResult r = Restore({backup, QStringLiteral("--simulate=16")});
    EXPECT_EQ(r.status, 1);
    // Refused by its size alone, before it is read.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Restore Error: " + backup.toStdString() +
                         " cannot be put back: it holds 1152127 bytes, and this writer's 18-bit "
                         "splash image is 1152128 bytes long.\n");
}

// Older names and numbered ones, files cut short, an erased area: the newest that can be
// put back is, and `backups` lists only what is a backup (neither a file cut short nor an
// erased area is one, so the one backup of type 18 is its first).
TEST_F(RestoreCommandTest, TakesTheNewestBackupOfTheWritersType) {
    QDir().mkpath(Path(".local/share/glintwell/backups/simulated"));
    const QString cut =
        SplashFile(".local/share/glintwell/backups/simulated/type-18_2026-01-01_10-00-00.bin",
                   kPixelFormat16Bit, 5);
    const QString newest =
        SplashFile(".local/share/glintwell/backups/simulated/type-18_2026-01-01_10-00-00_2.bin",
                   kPixelFormat16Bit);
    const QString other =
        SplashFile(".local/share/glintwell/backups/simulated/type-16_2026-02-01_10-00-00.bin",
                   kPixelFormat18Bit, 5);
    const QString erased = Path(".local/share/glintwell/backups/simulated/type-18_000001_"
                                "2026-03-01_10-00-00Z.bin");
    {
        QFile file(erased);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(768128, '\xFF'));
    }
    const RunResult r = Restore({QStringLiteral("--simulate"), QStringLiteral("18")});
    EXPECT_EQ(r.status, 0) << r.err;
    // The newest backup, told by its date.
    EXPECT_EQ(r.err,
              "Success: The picture your writer showed before 2026-01-01 10:00:00 is back on it.\n");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home_.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), Path(".local/share"));
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    const RunResult listed =
        test::RunCli({QStringLiteral("backups"), QStringLiteral("--simulated")}, home_.path(), env);
    EXPECT_EQ(listed.status, 0) << listed.err;
    // The simulated writer keeps what the restore put on it: that backup is marked so.
    EXPECT_EQ(listed.out, "type 18  2026-01-01 10:00:00  " + newest.toStdString() +
                              "  (first kept, most likely the maker's, now on the writer)\n");
    // The files that are no backups are left where they are.
    EXPECT_TRUE(QFile::exists(cut));
    EXPECT_TRUE(QFile::exists(other));

    const RunResult none = Restore({QStringLiteral("--simulate"), QStringLiteral("0")});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.err.starts_with("Restore Error: There is no backup of a picture from a "))
        << none.err;
}

// `backups --png FOLDER`: each backup's thumbnail, the picture as the writer shows it, a
// fifth of the screen, named after the backup; the list says the same as without it.
TEST_F(RestoreCommandTest, BackupsWritesEachThumbnailAsPng) {
    const QString kept = QStringLiteral(".local/share/glintwell/backups/simulated/");
    QDir().mkpath(Path(kept.toUtf8().constData()));
    const QString first =
        SplashFile((kept + "type-16_000001_2026-01-01_10-00-00Z_first.bin").toUtf8().constData(),
                   kPixelFormat16Bit);
    const QString second =
        SplashFile((kept + "type-16_000002_2026-01-02_10-00-00Z.bin").toUtf8().constData(),
                   kPixelFormat18Bit);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home_.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), Path(".local/share"));
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    const RunResult listed = test::RunCli({QStringLiteral("backups"), QStringLiteral("--simulated"),
                                           QStringLiteral("--png"), Path("thumbs/new")},
                                          home_.path(), env);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "type 16  2026-01-02 10:00:00  " + second.toStdString() +
                              "\ntype 16  2026-01-01 10:00:00  " + first.toStdString() +
                              "  (first kept, most likely the maker's)\n");
    EXPECT_EQ(listed.err, "");
    const QStringList written =
        QDir(Path("thumbs/new")).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    ASSERT_EQ(written, (QStringList{"type-16_000001_2026-01-01_10-00-00Z_first.png",
                                    "type-16_000002_2026-01-02_10-00-00Z.png"}));
    // Each is the picture in its own pixels, made small: the test picture, fitted whole
    // and centred, is darker than the black margins nowhere and lighter in the middle.
    for (const QString& name : written) {
        QImage thumbnail(QDir(Path("thumbs/new")).filePath(name));
        ASSERT_FALSE(thumbnail.isNull()) << name.toStdString();
        EXPECT_EQ(thumbnail.size(), QSize(160, 96));
        EXPECT_EQ(qGray(thumbnail.pixel(0, 48)), 0);
        EXPECT_GT(qGray(thumbnail.pixel(80, 48)), 0);
    }

    // A place that cannot be a folder: the list still comes, with each failure said.
    QFile blocker(Path("thumbs/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const RunResult blocked = test::RunCli(
        {QStringLiteral("backups"), QStringLiteral("--simulated"), QStringLiteral("--png"),
         Path("thumbs/file")},
        home_.path(), env);
    EXPECT_EQ(blocked.status, 4);
    EXPECT_TRUE(blocked.err.starts_with("Cannot make the folder ")) << blocked.err;
}

// The simulated writer remembers what it shows from one run to the next, per type, as a
// real writer does: the second Load keeps a backup of the first's picture, a restore in a
// third run puts it back and a fourth sees it there; --simulate-fresh starts empty.
TEST_F(RestoreCommandTest, TheSimulatedWriterShowsWhatTheLastRunLeft) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home_.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(".config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), Path(".local/share"));
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    const auto run = [&](const QStringList& args) { return test::RunCli(args, home_.path(), env); };
    const QString picture = QString::fromStdString(picture_);
    const QString other = Path("other.png");
    {
        QImage red(64, 48, QImage::Format_RGB888);
        red.fill(Qt::red);
        ASSERT_TRUE(red.save(other));
    }
    const std::string nothingKept = "nothing to back up";

    RunResult r = run({"load", picture, "--simulate", "16"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(nothingKept), std::string::npos) << r.out;
    EXPECT_TRUE(QFile::exists(Path(".local/share/glintwell/simulated-writer/type-16.bin")));
#if !defined(_WIN32)
    EXPECT_EQ(QFile::permissions(Path(".local/share/glintwell/simulated-writer/type-16.bin")) &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
#endif

    // Another type is a writer of its own: it shows nothing yet.
    r = run({"load", picture, "--simulate", "17"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(nothingKept), std::string::npos) << r.out;

    // The next run's writer of type 16 shows the first picture: a backup of it is kept.
    r = run({"load", other, "--simulate", "16", "--show-written", Path("second.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find(nothingKept), std::string::npos) << r.out;
    EXPECT_EQ(QImage(Path("second.png")).pixelColor(400, 240), QColor(Qt::red));

    // The restore in a run of its own puts the first picture back ...
    r = run({"restore", "--simulate", "16"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.starts_with("Success: The picture your writer showed before ")) << r.err;

    // ... and the next run finds it there: `backups` marks its backup as the one on the
    // writer, and restoring it again offers the red one only.
    r = run({"backups", "--simulated"});
    ASSERT_EQ(r.status, 0) << r.err;
    const QStringList lines = QString::fromStdString(r.out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << r.out; // the red one, then the first, of type 16; type 17 has none
    EXPECT_TRUE(lines[0].startsWith("type 16  ")) << r.out;
    EXPECT_FALSE(lines[0].contains("now on the writer")) << r.out;
    EXPECT_TRUE(lines[1].endsWith("(first kept, most likely the maker's, now on the writer)"))
        << r.out;

    // A fresh writer shows nothing: the Load keeps no backup, and what it leaves is kept.
    r = run({"load", other, "--simulate-fresh", "16"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(nothingKept), std::string::npos) << r.out;
    r = run({"load", picture, "--simulate", "16", "--show-written", Path("after-fresh.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find(nothingKept), std::string::npos) << r.out;

    // Without --simulated, `backups` says that simulated writers' backups are kept apart.
    r = run({"backups"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("No backups in ")) << r.out;
    EXPECT_NE(r.out.find(" made with simulated writers are kept apart: 'glintwell-cli backups "
                         "--simulated' lists them.\n"),
              std::string::npos)
        << r.out;
}

// A kept file that is not a splash image of the writer's (damaged, cut short, too long,
// another type's, no file at all but a folder or a pipe) is never loaded: the simulated
// writer starts empty and says why, and the job goes on.
TEST_F(RestoreCommandTest, ADamagedKeptPictureLeavesTheSimulatedWriterEmptyAndSaysSo) {
    struct Case {
        const char* name;
        std::function<void(const QString& path)> make;
        const char* reason;
    };
    const auto writeBytes = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const std::vector<Case> cases = {
        {"junk", [&](const QString& p) { writeBytes(p, QByteArray(1000, 'x')); },
         "it holds 1000 bytes, not the 768128 of this writer's splash image"},
        {"empty", [&](const QString& p) { writeBytes(p, QByteArray()); },
         "it holds 0 bytes, not the 768128 of this writer's splash image"},
        {"right length, no splash image",
         [&](const QString& p) { writeBytes(p, QByteArray(768128, '\x5A')); },
         "it is not a splash image in this writer's pixels"},
        {"too long", [&](const QString& p) { writeBytes(p, QByteArray(3 * 1024 * 1024, 0)); },
         "longer than 768128 bytes"},
        {"another type's pixels",
         [&](const QString& p) {
             QFile::copy(SplashFile("eighteen.bin", kPixelFormat18Bit), p);
         },
         "longer than 768128 bytes"},
        {"a folder", [](const QString& p) { QDir().mkpath(p); }, "not a regular file"},
#if !defined(_WIN32)
        {"a pipe", [](const QString& p) { ASSERT_EQ(mkfifo(p.toLocal8Bit().constData(), 0600), 0); },
         "not a regular file"},
#endif
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home_.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(".config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), Path(".local/share"));
    const QString kept = Path(".local/share/glintwell/simulated-writer/type-20.bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Path(".local/share/glintwell/simulated-writer")).removeRecursively();
        QDir().mkpath(Path(".local/share/glintwell/simulated-writer"));
        c.make(kept);
        const RunResult r =
            test::RunCli({"load", QString::fromStdString(picture_), "--simulate", "20"},
                         home_.path(), env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.err.starts_with("The simulated writer's kept picture " +
                                      kept.toStdString() + " cannot be used (" + c.reason +
                                      "): the simulated writer starts empty.\n"))
            << r.err;
        EXPECT_NE(r.out.find("nothing to back up"), std::string::npos) << r.out;
    }
}

TEST_F(LoadCommandTest, HelpGoesToStandardOutput) {
    const RunResult r = Run({QStringLiteral("--help")});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with("Usage: glintwell-cli load PICTURE ")) << r.out;
    EXPECT_EQ(r.err, "");
}

} // namespace
} // namespace glintwell
