// The recordings glintwell-cli keeps and replays: what a Load's recording holds, that a
// replay lays the picture out as the Load did, which files count as recordings, and what
// replay refuses to read or print.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QStringList>

#include <string>

#include "CliHome.h"
#include "CliProcess.h"

namespace glintwell::test {
namespace {

// Who may do what with a file: its owner, group and others.
constexpr auto kAccess = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                         QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                         QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

const QString kPicture = QStringLiteral(GLINTWELL_TEST_PICTURE);

// A Load with Fill and white margins: its recording names the picture by length and
// SHA-256 and keeps the layout, and replays without a difference; the recording is the
// user's alone.
TEST(ReplayCommandTest, ALoadWithFillWhiteMarginsAndDiffusionReplaysClean) {
    const CliHome home;
    ASSERT_EQ(home.Run({"load", "--simulate", "19", kPicture, "--fit", "fill", "--background",
                        "white", "--dither", "diffuse"})
                  .status,
              0);
    const QStringList files = home.RecordingFiles(true);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].endsWith("_load.jsonl")) << files[0].toStdString();
    const QByteArray picture = ReadWholeFile(kPicture);
    const std::string first = ReadWholeFile(files[0]).split('\n').front().toStdString();
    EXPECT_NE(first.find("\"picture_length\":" + std::to_string(picture.size()) +
                         ",\"picture_sha256\":\"" +
                         QCryptographicHash::hash(picture, QCryptographicHash::Sha256)
                             .toHex()
                             .toStdString() +
                         "\""),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("\"fit\":\"fill\",\"background\":\"white\",\"dither\":\"diffuse\""),
              std::string::npos)
        << first;

    const CliResult r = home.Run({"replay", files[0], "--file", kPicture});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Replay: the program sent every request as recorded"), std::string::npos)
        << r.out;

    EXPECT_EQ(QFile(files[0]).permissions() & kAccess,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const bool simulated : {false, true})
        EXPECT_EQ(QFile(home.Recordings(simulated)).permissions() & kAccess,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Only the program's own names count among the five kept, in the order of their numbers:
// other files are neither counted, removed nor taken for a recording.
TEST(ReplayCommandTest, OnlyOwnNamesCountAmongTheKeptInTheOrderOfTheirNumbers) {
    const CliHome home;
    ASSERT_TRUE(QDir().mkpath(home.Recordings(true)));
    const QStringList foreign = {"notes.jsonl", "99999999999999999999_2026-12-18_09-00-00Z_load.jsonl",
                                 "zzzz_load.jsonl"};
    for (const QString& name : foreign) {
        QFile file(QDir(home.Recordings(true)).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}\n");
    }
    for (int job = 0; job < 7; ++job)
        ASSERT_EQ(home.Run({"identify", "--simulate", "16"}).status, 0);
    QStringList names = QDir(home.Recordings(true)).entryList(QDir::Files, QDir::Name);
    for (const QString& name : foreign)
        EXPECT_TRUE(names.removeOne(name)) << name.toStdString();
    EXPECT_EQ(names.size(), 5) << names.join(' ').toStdString();
    for (int i = 0; i < names.size(); ++i)
        EXPECT_TRUE(names[i].startsWith(QString("%1_").arg(i + 3, 6, 10, QChar('0'))))
            << names[i].toStdString();
}

// What replay refuses to read, and a recording's texts printed with their control
// characters escaped.
TEST(ReplayCommandTest, ReadsOnlyBoundedRegularFilesAndPrintsNoControlCharacters) {
    const CliHome home;
    const QString longLine = home.Path("long.jsonl");
    {
        QFile file(longLine);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"format\":\"glintwell-recording\",\"version\":1,\"program\":\"" +
                   QByteArray(1 << 20, 'a') + "\"}\n");
    }
    struct Case {
        QString path;
        std::string said;
    };
    for (const Case& c : {Case{QStringLiteral("/dev/zero"), "it is a device or a pipe, not a file"},
                          Case{home.Home(), "it is a folder, not a file"},
                          Case{longLine, "line 1: longer than 1048576 bytes"}}) {
        const CliResult r = home.Run({"replay", c.path});
        EXPECT_EQ(r.status, 3) << c.path.toStdString();
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }

    const QString escape = home.Path("escape.jsonl");
    {
        QFile file(escape);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"format\":\"glintwell-recording\",\"version\":1,\"program\":"
                   "\"\\u001b]0;owned\\u0007\\u009b2J\",\"platform\":\"linux\",\"job\":"
                   "\"identify\",\"identify\":\"\"}\n"
                   "{\"n\":1,\"ms\":0,\"op\":\"open\",\"result\":0}\n");
    }
    const CliResult r = home.Run({"replay", escape});
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.out.find('\x07'), std::string::npos);
    EXPECT_EQ(r.out.find("\xc2\x9b"), std::string::npos);
    EXPECT_NE(r.out.find("by Glintwell \\x1B]0;owned\\x07\\x9B2J on linux"), std::string::npos)
        << r.out;
}

} // namespace
} // namespace glintwell::test
