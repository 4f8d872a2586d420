// What glintwell-cli says when a file it is given cannot be used: the name in quotes and the
// reason in the words the windows use; a pasted name with blanks at its ends found without
// them; a replay that lacks the picture its recording needs told so, with its own status.

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <string>

#include "CliHome.h"
#include "CliProcess.h"

namespace glintwell::test {
namespace {

const QString kPicture = QStringLiteral(GLINTWELL_TEST_PICTURE);

struct FileErrorRow {
    const char* name;
    QStringList args; // run in the home folder, which holds "p.jpg" and the folder "Documents"
    int status;
    std::string err; // all of stderr; "%h" stands for the home folder
};

void PrintTo(const FileErrorRow& row, std::ostream* os) {
    *os << row.name;
}

class FileErrorWordsTest : public ::testing::TestWithParam<FileErrorRow> {};

TEST_P(FileErrorWordsTest, SaysWhichNameAndWhy) {
    const CliHome home;
    ASSERT_TRUE(QFile::copy(kPicture, home.Path(QStringLiteral("p.jpg"))));
    const CliResult r = home.Run(GetParam().args);
    std::string expected = GetParam().err;
    for (std::size_t at = expected.find("%h"); at != std::string::npos; at = expected.find("%h"))
        expected.replace(at, 2, home.Home().toStdString());
    EXPECT_EQ(r.status, GetParam().status) << r.out << r.err;
    EXPECT_EQ(r.err, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileErrorWordsTest,
    ::testing::Values(
        FileErrorRow{"ConvertMissing",
                     {"convert", "missing.jpg", "-o", "s.bin"},
                     3,
                     "glintwell-cli convert: cannot read \"missing.jpg\": there is no file of "
                     "that name\n"},
        FileErrorRow{"ConvertFolder",
                     {"convert", "Documents", "-o", "s.bin"},
                     3,
                     "glintwell-cli convert: cannot read \"Documents\": it is a folder, not a "
                     "file\n"},
        FileErrorRow{"ConvertPastedNameWithBlanks", {"convert", " p.jpg\t", "-o", "s.bin"}, 0, ""},
        FileErrorRow{"ConvertMissingWithBlanks",
                     {"convert", " missing.jpg ", "-o", "s.bin"},
                     3,
                     "glintwell-cli convert: cannot read \" missing.jpg \": there is no file of "
                     "that name\n"},
        FileErrorRow{"LoadMissing",
                     {"load", "missing.jpg", "--simulate", "19"},
                     3,
                     "File Error: Unable to open \"%h/missing.jpg\".\nthere is no file of that "
                     "name\n"},
        FileErrorRow{"LoadFolder",
                     {"load", "Documents", "--simulate", "19"},
                     3,
                     "File Error: Unable to open \"%h/Documents\".\nit is a folder, not a file\n"},
        FileErrorRow{"LoadEmptyName",
                     {"load", "", "--simulate", "19"},
                     2,
                     "glintwell-cli load: the picture's file name is empty\nRun 'glintwell-cli "
                     "load --help' for usage.\n"},
        FileErrorRow{"LoadPastedNameWithBlanks",
                     {"load", "  p.jpg ", "--simulate", "19"},
                     0,
                     "Success: Picture %h/p.jpg has been loaded.\n"},
        FileErrorRow{"LoadMissingWithBlanks",
                     {"load", "missing.jpg ", "--simulate", "19"},
                     3,
                     "File Error: Unable to open \"%h/missing.jpg \".\nthere is no file of that "
                     "name\n"},
        FileErrorRow{"RestoreMissing",
                     {"restore", "missing.bin", "--simulate", "19"},
                     3,
                     "File Error: Unable to open \"%h/missing.bin\".\nthere is no file of that "
                     "name\n"},
        FileErrorRow{"ReplayMissing",
                     {"replay", "missing.jsonl"},
                     3,
                     "glintwell-cli replay: cannot read \"missing.jsonl\": there is no file of "
                     "that name\n"},
        FileErrorRow{"ReplayFolder",
                     {"replay", "Documents"},
                     3,
                     "glintwell-cli replay: cannot read \"Documents\": it is a folder, not a "
                     "file\n"}));

// A Load's recording names its picture only by length and SHA-256: replayed without the
// picture it says so and ends with its own status, before anything is replayed; with the
// picture's name pasted with blanks it replays clean.
TEST(ReplayNeedsItsFileTest, ARecordedLoadWithoutItsPictureSaysSoWithItsOwnStatus) {
    const CliHome home;
    ASSERT_EQ(home.Run({"load", "--simulate", "19", kPicture}).status, 0);
    const QStringList files = home.RecordingFiles(true);
    ASSERT_EQ(files.size(), 1);

    CliResult r = home.Run({"replay", files[0]});
    EXPECT_EQ(r.status, 9) << r.out << r.err;
    EXPECT_EQ(r.err, "glintwell-cli replay: the recorded Load sent a picture, which the "
                     "recording keeps only by its length and SHA-256: give that picture with "
                     "--file PICTURE\n");
    EXPECT_EQ(r.out.find("Replayed job"), std::string::npos) << r.out;

    r = home.Run({"replay", files[0], "--file", "missing.jpg"});
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_EQ(r.err, "glintwell-cli replay: cannot read \"missing.jpg\": there is no file of that "
                     "name\n");

    ASSERT_TRUE(QFile::copy(kPicture, home.Path(QStringLiteral("p.jpg"))));
    r = home.Run({"replay", files[0], "--file", " p.jpg "});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

} // namespace
} // namespace glintwell::test
