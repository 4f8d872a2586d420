// glintwell-cli report, run as a user runs it after a Load on the simulated writer: what the
// report holds and leaves out, how it is saved, and the recordings it embeds.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileDevice>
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

class ReportCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(home_.Home()).mkpath(QStringLiteral("Private Pictures")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(GLINTWELL_TEST_PICTURE), picture_));
    }

    std::string Report(const QStringList& args) const {
        const CliResult r = home_.Run(QStringList{QStringLiteral("report")} + args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return r.out;
    }

    CliHome home_;
    const QString picture_ = home_.Path(QStringLiteral("Private Pictures/a b.jpg"));
};

// A report made after loading "~/Private Pictures/a b.jpg" names neither the home folder, the
// user, the folder nor the picture; --with-names puts them in.
TEST_F(ReportCommandTest, HoldsNoNameOfTheUsersUnlessAskedFor) {
    ASSERT_EQ(home_.Run({"load", "--simulate", "19", "Private Pictures/a b.jpg"}).status, 0);
    ASSERT_EQ(home_.Run({"load", "--simulate", "19", "Private Pictures/none.png"}).status, 3);

    const std::string report = Report({});
    for (const std::string& name :
         {home_.Home().toStdString(), std::string("kestrel"), std::string("Private"),
          std::string("a b")})
        EXPECT_EQ(report.find(name), std::string::npos) << name << " in\n" << report;
    EXPECT_NE(report.find(" - Picture picture 1.jpg has been loaded.\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find(" - Unable to open \"picture 2.png\".\n"), std::string::npos) << report;
    EXPECT_NE(report.find("File: ~/Documents/QVUpdate.log\n"), std::string::npos) << report;

    const std::string named = Report({"--with-names"});
    EXPECT_NE(named.find(" - Picture " + picture_.toStdString() + " has been loaded.\n"),
              std::string::npos)
        << named;
    EXPECT_NE(named.find("File: " + home_.Path("Documents/QVUpdate.log").toStdString() + "\n"),
              std::string::npos);
}

// -o keeps an existing file unless --force is given; the file is the user's alone, and a
// report that was written leaves nothing on the standard error.
TEST_F(ReportCommandTest, ReplacesAnExistingFileOnlyWithForceAndKeepsItToTheUser) {
    const QString path = home_.Path(QStringLiteral("report.txt"));
    CliResult r = home_.Run({"report", "-o", path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(QFile(path).permissions() & kAccess, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("mine");
    }
    r = home_.Run({"report", "-o", path});
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("exists; give --force"), std::string::npos) << r.err;
    EXPECT_EQ(ReadWholeFile(path), "mine");

    r = home_.Run({"report", "-o", path, "--force"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ReadWholeFile(path).startsWith("Glintwell problem report\n"));
    EXPECT_EQ(QFile(path).permissions() & kAccess, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The newest recording of the writer and of a simulated writer are each named apart; files
// that only look like recordings are not taken; a long recording goes in cut in the middle.
TEST_F(ReportCommandTest, NamesTheNewestRealAndSimulatedRecordingsApartAndBoundsThem) {
    ASSERT_EQ(home_.Run({"identify", "--simulate", "19"}).status, 0);
    ASSERT_TRUE(QDir().mkpath(home_.Recordings(false)));
    {
        QFile junk(QDir(home_.Recordings(false)).filePath(QStringLiteral("zzz-notes.jsonl")));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("{\"not\":\"ours\"}\n");
    }
    std::string report = Report({});
    const std::size_t real = report.find("== Last recording ==\n");
    const std::size_t simulated = report.find("== Last recording of a simulated writer ==\n");
    ASSERT_NE(real, std::string::npos) << report;
    ASSERT_NE(simulated, std::string::npos) << report;
    EXPECT_EQ(report.substr(real, simulated - real),
              "== Last recording ==\n(no recording in ~/.local/share/glintwell/recordings)\n\n");
    EXPECT_NE(report.find("_identify.jsonl\n{\"format\":\"glintwell-recording\"", simulated),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("zzz-notes"), std::string::npos);

    // A real writer's recording of 5 MB: its first and last lines, and what was left out.
    QByteArray big = "{\"format\":\"glintwell-recording\",\"version\":1}\n";
    const QByteArray line = "{\"n\":1,\"ms\":0,\"op\":\"close\",\"result\":0}\n";
    while (big.size() < 5 * 1024 * 1024)
        big += line;
    big += "{\"n\":2,\"ms\":0,\"op\":\"close\",\"result\":0,\"last\":true}\n";
    {
        QFile file(QDir(home_.Recordings(false)).filePath("000007_2026-12-18_09-00-00Z_load.jsonl"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(big);
    }
    report = Report({});
    EXPECT_LT(report.size(), 2u * 1024 * 1024 + 100'000);
    EXPECT_NE(report.find("000007_2026-12-18_09-00-00Z_load.jsonl\n{\"format\""),
              std::string::npos);
    EXPECT_NE(report.find("-byte recording left out here"), std::string::npos);
    EXPECT_NE(report.find("\"last\":true}\n\n== Last recording of a simulated writer"),
              std::string::npos);
}

} // namespace
} // namespace glintwell::test
