// The backup folder: names, which backups are kept, saving whole files into the folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BackupFolder.h"
#include "SystemFiles.h"
#include "TestFiles.h"
#include "TestSupport.h"

namespace glintwell {
namespace {

std::string Name(std::uint32_t type, int minute, std::uint32_t count = 1) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2026-12-16_%02d-%02d-00", minute / 60, minute % 60);
    return FormatBackupName({type, stamp, count});
}

TEST(BackupNameTest, FormatsAndParsesTheTypeTheTimeAndTheCount) {
    EXPECT_EQ(FormatBackupName({16, "2026-12-16_16-01-06", 1}), "type-16_2026-12-16_16-01-06.bin");
    EXPECT_EQ(FormatBackupName({0, "2026-12-16_16-01-06", 3}), "type-0_2026-12-16_16-01-06_3.bin");
    const auto parsed = ParseBackupName("type-22_2026-01-02_03-04-05_12.bin");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->writerType, 22u);
    EXPECT_EQ(parsed->stamp, "2026-01-02_03-04-05");
    EXPECT_EQ(parsed->count, 12u);
    EXPECT_EQ(BackupDateText(*parsed), "2026-01-02 03:04:05");
    for (const char* other :
         {"type-16_2026-12-16_16-01-06.bin.tmp123", "type-16_2026-12-16_16-01.bin",
          "type-x_2026-12-16_16-01-06.bin", "type-016_2026-12-16_16-01-06.bin",
          "type-16_2026-12-16_16-01-06_1.bin", "type-16_2026-12-16_16-01-06_.bin", "notes.txt",
          "type-16_2026/12/16_16-01-06.bin"})
        EXPECT_FALSE(ParseBackupName(other)) << other;
}

struct PruneRow {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> removed;
};

void PrintTo(const PruneRow& row, std::ostream* os) {
    *os << row.name;
}

std::vector<std::string> Minutes(std::uint32_t type, int from, int to) {
    std::vector<std::string> names;
    for (int m = from; m <= to; ++m)
        names.push_back(Name(type, m));
    return names;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class BackupPruneTest : public ::testing::TestWithParam<PruneRow> {};

TEST_P(BackupPruneTest, KeepsTheFirstAndTheTenNewestOfTheType) {
    EXPECT_EQ(BackupsToRemove(GetParam().files, 16), GetParam().removed);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, BackupPruneTest,
    ::testing::Values(PruneRow{"None", {}, {}}, PruneRow{"Eleven", Minutes(16, 1, 11), {}},
                      PruneRow{"Twelve", Minutes(16, 1, 12), {Name(16, 2)}},
                      PruneRow{"Fifteen", Minutes(16, 1, 15), Minutes(16, 2, 5)},
                      // Listed in any order; other types and other files do not count.
                      PruneRow{"Shuffled",
                               Join(Join(Join(Minutes(16, 7, 12), Minutes(17, 1, 20)),
                                         Minutes(16, 1, 6)),
                                    {"notes.txt", Name(16, 0) + ".tmp5"}),
                               {Name(16, 2)}},
                      // Later ones in the same second sort after it, by number (2 before 10).
                      PruneRow{"SameSecond",
                               Join(Minutes(16, 1, 10),
                                    {Name(16, 0), Name(16, 11, 10), Name(16, 11, 2), Name(16, 11)}),
                               {Name(16, 1), Name(16, 2), Name(16, 3)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BackupFolderTest, SavesWholeFilesNamedByTheClockAndPrunesTheType) {
    test::UseUtc();
    test::TempDir dir;
    test::FakeClock clock;
    const std::string folder = (dir.Path() / "data" / "backups").string();
    BackupFolder backups(folder, &platform::SaveFileWhole, clock);
    EXPECT_EQ(backups.Newest(16), "");

    const std::vector<std::uint8_t> first{1, 2, 3};
    BackupSaveResult saved = backups.Save(16, first);
    ASSERT_TRUE(saved.Saved()) << saved.problem;
    EXPECT_EQ(saved.path,
              (std::filesystem::path(folder) / "type-16_2026-07-04_13-05-09.bin").string());
    EXPECT_EQ(test::ReadFileBytes(saved.path), first);

    // The same second again, then one a minute for a while.
    saved = backups.Save(16, std::vector<std::uint8_t>{4});
    EXPECT_EQ(std::filesystem::path(saved.path).filename(), "type-16_2026-07-04_13-05-09_2.bin");
    for (std::uint8_t i = 0; i < 12; ++i) {
        clock.Advance(std::chrono::minutes(1));
        saved = backups.Save(16, std::vector<std::uint8_t>{i});
        ASSERT_TRUE(saved.Saved()) << saved.problem;
    }
    ASSERT_TRUE(backups.Save(17, first).Saved());

    const std::vector<std::string> kept = backups.Backups(16);
    ASSERT_EQ(kept.size(), 11u);
    EXPECT_EQ(test::ReadFileBytes(kept.front()), first);
    EXPECT_EQ(backups.Newest(16), saved.path);
    EXPECT_EQ(std::filesystem::path(kept[1]).filename(), "type-16_2026-07-04_13-08-09.bin");
    EXPECT_EQ(backups.Backups(17).size(), 1u);
}

TEST(BackupFolderTest, AFolderThatCannotBeMadeIsAProblemNotAFile) {
    test::TempDir dir;
    test::FakeClock clock;
    const std::string blocker = dir.File("plain-file");
    test::WriteFileText(blocker, "x");
    BackupFolder backups(blocker + "/backups", &platform::SaveFileWhole, clock);
    const BackupSaveResult saved = backups.Save(16, std::vector<std::uint8_t>{1});
    EXPECT_FALSE(saved.Saved());
    EXPECT_EQ(saved.path, "");
    EXPECT_NE(saved.problem.find("cannot make the folder"), std::string::npos) << saved.problem;
}

} // namespace
} // namespace glintwell
