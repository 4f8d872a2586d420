// The backup folder: names, the order of backups whatever the clock does, the first one kept
// for good, exclusive names, erased areas, the names earlier versions gave, and what in the
// folder is not a backup of ours.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "BackupFolder.h"
#include "SplashImage.h"
#include "SystemFiles.h"
#include "TestFiles.h"
#include "TestSupport.h"

namespace glintwell {
namespace {

using namespace std::chrono_literals;

std::string FileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// A 16-bit splash image whose pixel bytes are all `mark`: a picture a backup can hold.
std::vector<std::uint8_t> Picture(std::uint8_t mark) {
    std::vector<std::uint8_t> image(SplashImageSize(kPixelFormat16Bit), mark);
    SplashHeader header;
    header.pixel_format = kPixelFormat16Bit;
    header.data_size = static_cast<std::uint32_t>(SplashDataSize(kPixelFormat16Bit));
    header.Encode(std::span<std::uint8_t, SplashHeader::kSize>(image.data(), SplashHeader::kSize));
    return image;
}

std::vector<std::string> FileNames(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    for (const std::string& p : paths)
        names.push_back(FileName(p));
    return names;
}

TEST(BackupNameTest, FormatsAndParsesNumberedAndOlderNames) {
    BackupName numbered;
    numbered.writerType = 16;
    numbered.sequence = 42;
    numbered.stamp = "2026-12-16_15-01-06";
    EXPECT_EQ(FormatBackupName(numbered), "type-16_000042_2026-12-16_15-01-06Z.bin");
    numbered.first = true;
    numbered.sequence = 1234567;
    EXPECT_EQ(FormatBackupName(numbered), "type-16_1234567_2026-12-16_15-01-06Z_first.bin");

    const auto parsed = ParseBackupName("type-22_000007_2026-01-02_03-04-05Z_first.bin");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->writerType, 22u);
    EXPECT_EQ(parsed->sequence, 7u);
    EXPECT_TRUE(parsed->first);
    EXPECT_FALSE(parsed->localTime);
    EXPECT_EQ(parsed->stamp, "2026-01-02_03-04-05");

    const auto older = ParseBackupName("type-22_2026-01-02_03-04-05_12.bin");
    ASSERT_TRUE(older);
    EXPECT_TRUE(older->localTime);
    EXPECT_EQ(older->stamp, "2026-01-02_03-04-05");
    EXPECT_EQ(older->count, 12u);
    EXPECT_EQ(FormatBackupName(*older), "type-22_2026-01-02_03-04-05_12.bin");

    for (const char* other :
         {"type-16_2026-12-16_16-01-06.bin.tmp123", "type-16_2026-12-16_16-01.bin",
          "type-x_2026-12-16_16-01-06.bin", "type-016_2026-12-16_16-01-06.bin",
          "type-16_2026-12-16_16-01-06_1.bin", "type-16_2026-12-16_16-01-06_.bin", "notes.txt",
          "type-16_2026/12/16_16-01-06.bin", "type-16_00042_2026-12-16_15-01-06Z.bin",
          "type-16_0000042_2026-12-16_15-01-06Z.bin", "type-16_000042_2026-12-16_15-01-06.bin",
          "type-16_000042_2026-12-16_15-01-06Z_last.bin", "type-16_00004x_2026-12-16_15-01-06Z.bin",
          "type-16_000042_2026-12-16_15-01-06Z.bin.tmp5",
          // Numbers no backup of ours carries: none, and more than twelve digits.
          "type-16_000000_2026-12-16_15-01-06Z.bin",
          "type-16_1000000000000_2026-12-16_15-01-06Z.bin",
          "type-16_9999999999999999999_2026-12-16_15-01-06Z.bin"})
        EXPECT_FALSE(ParseBackupName(other)) << other;
}

TEST(BackupNameTest, DatesAreShownInLocalTime) {
    test::UseUtc();
    BackupName numbered;
    numbered.stamp = "2026-12-16_15-01-06";
    EXPECT_EQ(BackupDateText(numbered), "2026-12-16 15:01:06");
    BackupName older = numbered;
    older.localTime = true;
    EXPECT_EQ(BackupDateText(older), "2026-12-16 15:01:06");
}

TEST(BackupNameTest, OlderNamesComeFirstThenTheNumberDecidesWhateverTheTime) {
    const auto name = [](const char* text) { return *ParseBackupName(text); };
    const std::vector<BackupName> ordered{name("type-16_2026-01-01_10-00-00.bin"),
                                          name("type-16_2026-01-01_10-00-00_2.bin"),
                                          name("type-16_2026-01-01_10-00-00_10.bin"),
                                          name("type-16_2027-01-01_10-00-00.bin"),
                                          name("type-16_000001_2030-01-01_00-00-00Z_first.bin"),
                                          name("type-16_000002_2020-01-01_00-00-00Z.bin"),
                                          name("type-16_000010_2019-01-01_00-00-00Z.bin")};
    for (std::size_t i = 0; i < ordered.size(); ++i)
        for (std::size_t j = 0; j < ordered.size(); ++j)
            EXPECT_EQ(MadeBefore(ordered[i], ordered[j]), i < j)
                << FormatBackupName(ordered[i]) << " / " << FormatBackupName(ordered[j]);
}

class BackupFolderTest : public ::testing::Test {
protected:
    void SetUp() override { test::UseUtc(); }

    BackupSaveResult Save(std::uint8_t content, std::uint32_t type = 16) {
        return backups.Save(type, Picture(content));
    }
    std::uint8_t ContentOf(const std::string& path) {
        return test::ReadFileBytes(path).at(SplashHeader::kSize);
    }
    std::string Put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::filesystem::create_directories(folder);
        const std::string path = (std::filesystem::path(folder) / name).string();
        EXPECT_TRUE(test::WriteFileText(path, std::string(bytes.begin(), bytes.end())));
        return path;
    }

    test::TempDir dir;
    test::FakeClock clock;
    std::string folder = (dir.Path() / "data" / "backups").string();
    BackupFolder backups{folder, &platform::SaveNewFileWhole, clock};
};

TEST_F(BackupFolderTest, SavesWholeFilesNumberedAndDatedTheFirstMarked) {
    EXPECT_EQ(backups.Newest(16), "");
    const std::vector<std::uint8_t> first = Picture(1);
    BackupSaveResult saved = backups.Save(16, first);
    ASSERT_TRUE(saved.Saved()) << saved.problem;
    EXPECT_EQ(
        saved.path,
        (std::filesystem::path(folder) / "type-16_000001_2026-07-04_13-05-09Z_first.bin").string());
    EXPECT_EQ(test::ReadFileBytes(saved.path), first);

    // The same second again; another type takes the next number and is its own type's first.
    EXPECT_EQ(FileName(Save(4).path), "type-16_000002_2026-07-04_13-05-09Z.bin");
    EXPECT_EQ(FileName(Save(5, 17).path), "type-17_000003_2026-07-04_13-05-09Z_first.bin");
    const std::vector<BackupEntry> listed = backups.List(16);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_TRUE(listed[0].first);
    EXPECT_FALSE(listed[1].first);
    EXPECT_EQ(backups.List(std::nullopt).size(), 3u);
}

// The clock set back a day before each Load: the first backup stays, the newest is the one
// just made, and the ten kept beside the first are the last ten made.
TEST_F(BackupFolderTest, TheFirstSurvivesThirteenSavesWithTheClockGoingBack) {
    const std::string first = Save(100).path;
    std::string newest;
    for (std::uint8_t i = 1; i <= 13; ++i) {
        clock.Advance(-24h);
        const BackupSaveResult saved = Save(i);
        ASSERT_TRUE(saved.Saved()) << saved.problem;
        EXPECT_EQ(backups.Newest(16), saved.path) << int{i};
        newest = saved.path;
    }
    const std::vector<std::string> kept = backups.Backups(16);
    ASSERT_EQ(kept.size(), 11u);
    EXPECT_EQ(kept.front(), first);
    EXPECT_EQ(ContentOf(first), 100);
    std::vector<int> contents;
    for (std::size_t i = 1; i < kept.size(); ++i)
        contents.push_back(ContentOf(kept[i]));
    EXPECT_EQ(contents, (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(kept.back(), newest);
}

// Another process saves a backup of the same type in the same second, between this one's
// look at the folder and its save: both backups are kept.
TEST_F(BackupFolderTest, TwoSavesInTheSameSecondFromTwoProcessesKeepBoth) {
    BackupFolder other(folder, &platform::SaveNewFileWhole, clock);
    ASSERT_TRUE(Save(1).Saved());
    bool raced = false;
    BackupFolder racing(
        folder,
        [&](const std::string& path, std::span<const std::uint8_t> data, bool& nameTaken) {
            if (!raced) {
                raced = true;
                EXPECT_TRUE(other.Save(16, Picture(2)).Saved());
            }
            return platform::SaveNewFileWhole(path, data, nameTaken);
        },
        clock);
    const BackupSaveResult saved = racing.Save(16, Picture(3));
    ASSERT_TRUE(saved.Saved()) << saved.problem;
    EXPECT_EQ(FileNames(backups.Backups(16)),
              (std::vector<std::string>{"type-16_000001_2026-07-04_13-05-09Z_first.bin",
                                        "type-16_000002_2026-07-04_13-05-09Z.bin",
                                        "type-16_000003_2026-07-04_13-05-09Z.bin"}));
    EXPECT_EQ(ContentOf(backups.Backups(16)[1]), 2);
    EXPECT_EQ(ContentOf(saved.path), 3);
}

// A restore names the backup it puts back as spare: its own backup never prunes that file.
TEST_F(BackupFolderTest, TheSpareIsNotPruned) {
    for (std::uint8_t i = 0; i <= 10; ++i)
        ASSERT_TRUE(Save(i).Saved());
    const std::string oldest = backups.Backups(16).at(1);
    ASSERT_TRUE(backups.Save(16, Picture(11), oldest).Saved());
    EXPECT_TRUE(std::filesystem::exists(oldest));
    EXPECT_EQ(backups.Backups(16).size(), 12u);
    // Without it, the oldest beside the first goes.
    ASSERT_TRUE(Save(12).Saved());
    EXPECT_FALSE(std::filesystem::exists(oldest));
}

TEST_F(BackupFolderTest, AnErasedAreaIsNotKept) {
    const BackupSaveResult saved = backups.Save(16, std::vector<std::uint8_t>(4096, 0xFF));
    EXPECT_TRUE(saved.erased);
    EXPECT_FALSE(saved.Saved());
    EXPECT_EQ(saved.problem, "");
    EXPECT_EQ(saved.path, "");
    EXPECT_TRUE(backups.Backups(16).empty());
    // The next picture is the type's first.
    EXPECT_TRUE(Save(1).path.ends_with("_first.bin"));
}

// Backups named by local time, as earlier versions made them: found, ordered before the
// numbered ones, the oldest holding a picture taken as the first, erased ones removed.
TEST_F(BackupFolderTest, OlderBackupsAreFoundOrderedKeptAndPruned) {
    const std::string erased =
        Put("type-16_2026-01-01_10-00-00.bin", std::vector<std::uint8_t>(Picture(0).size(), 0xFF));
    const std::string maker = Put("type-16_2026-02-01_10-00-00.bin", Picture(50));
    const std::string later = Put("type-16_2026-02-01_10-00-00_2.bin", Picture(51));
    std::vector<BackupEntry> listed = backups.List(16);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_TRUE(listed[0].erased);
    EXPECT_FALSE(listed[0].first);
    EXPECT_TRUE(listed[1].first);
    EXPECT_EQ(listed[1].path, maker);

    // The clock is well before those names: the new ones still come after them, and none
    // is marked first since the type has one.
    clock.Advance(-24h * 365);
    for (std::uint8_t i = 1; i <= 10; ++i)
        ASSERT_FALSE(Save(i).path.ends_with("_first.bin"));
    listed = backups.List(16);
    ASSERT_EQ(listed.size(), 11u);
    EXPECT_EQ(listed[0].path, maker);
    EXPECT_TRUE(listed[0].first);
    EXPECT_EQ(ContentOf(listed[1].path), 1);
    EXPECT_FALSE(std::filesystem::exists(erased));
    EXPECT_FALSE(std::filesystem::exists(later));
}

TEST_F(BackupFolderTest, AFolderThatCannotBeMadeIsAProblemNotAFile) {
    const std::string blocker = dir.File("plain-file");
    test::WriteFileText(blocker, "x");
    BackupFolder blocked(blocker + "/backups", &platform::SaveNewFileWhole, clock);
    const BackupSaveResult saved = blocked.Save(16, Picture(1));
    EXPECT_FALSE(saved.Saved());
    EXPECT_EQ(saved.path, "");
    EXPECT_NE(saved.problem.find("cannot make the folder"), std::string::npos) << saved.problem;
}

// Files that only carry a backup's name are no backups: they neither count among the ten
// kept nor are removed, and real backups are never pushed out by them.
TEST_F(BackupFolderTest, FilesThatAreNoUsableBackupCountForNothingAndStay) {
    ASSERT_TRUE(Save(100).Saved());
    for (std::uint8_t i = 1; i <= 10; ++i)
        ASSERT_TRUE(Save(i).Saved());
    std::vector<std::string> junk;
    for (int i = 0; i < 10; ++i)
        junk.push_back(Put("type-16_0000" + std::to_string(20 + i) + "_2026-07-04_13-05-09Z.bin",
                           std::vector<std::uint8_t>(10, static_cast<std::uint8_t>(i))));
    std::vector<std::uint8_t> longer = Picture(7);
    longer.push_back(0);
    junk.push_back(Put("type-16_000040_2026-07-04_13-05-09Z.bin", longer));
    junk.push_back(Put("type-16_000041_2026-07-04_13-05-09Z.bin",
                       std::vector<std::uint8_t>(Picture(0).size(), 0)));
    std::filesystem::create_directories(std::filesystem::path(folder) /
                                        "type-16_000042_2026-07-04_13-05-09Z.bin");

    EXPECT_EQ(backups.Backups(16).size(), 11u);
    ASSERT_TRUE(Save(11).Saved());
    const std::vector<std::string> kept = backups.Backups(16);
    ASSERT_EQ(kept.size(), 11u);
    std::vector<int> contents;
    for (const std::string& path : kept)
        contents.push_back(ContentOf(path));
    EXPECT_EQ(contents, (std::vector<int>{100, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    for (const std::string& path : junk)
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

// A foreign file numbered past anything this program writes neither hides the backups made
// after it nor moves their numbers.
TEST_F(BackupFolderTest, ANumberBeyondOursHidesNoLaterBackup) {
    const std::string foreign =
        Put("type-16_9999999999999999999_2026-07-04_13-05-09Z.bin", Picture(9));
    ASSERT_TRUE(Save(1).Saved());
    const BackupSaveResult saved = Save(2);
    ASSERT_TRUE(saved.Saved()) << saved.problem;
    EXPECT_EQ(FileName(saved.path), "type-16_000002_2026-07-04_13-05-09Z.bin");
    EXPECT_EQ(backups.Newest(16), saved.path);
    EXPECT_EQ(backups.Backups(16).size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(foreign));
}

// Saving a picture that a backup already holds makes that backup the newest (under the next
// number; it stays the type's first when it was) instead of keeping a second copy.
TEST_F(BackupFolderTest, APictureAlreadyKeptBecomesTheNewestInsteadOfACopy) {
    ASSERT_TRUE(Save(1).Saved());
    const std::string second = Save(2).path;
    ASSERT_TRUE(Save(3).Saved());
    clock.Advance(60s);

    BackupSaveResult saved = Save(2);
    ASSERT_TRUE(saved.Saved()) << saved.problem;
    EXPECT_FALSE(std::filesystem::exists(second));
    EXPECT_EQ(FileName(saved.path), "type-16_000004_2026-07-04_13-06-09Z.bin");
    EXPECT_EQ(backups.Newest(16), saved.path);
    EXPECT_EQ(ContentOf(saved.path), 2);

    saved = Save(1);
    EXPECT_EQ(FileName(saved.path), "type-16_000005_2026-07-04_13-06-09Z_first.bin");
    std::vector<int> contents;
    for (const std::string& path : backups.Backups(16))
        contents.push_back(ContentOf(path));
    EXPECT_EQ(contents, (std::vector<int>{3, 2, 1}));
    EXPECT_TRUE(backups.List(16).back().first);
}

// A save cut short (power lost) leaves its temporary file; the next save removes those
// more than a day old, and nothing that is not one of its own.
TEST_F(BackupFolderTest, LeftoverTemporaryFilesGoOnceADayOld) {
    const auto aged = [&](const std::string& name, std::chrono::hours age) {
        const std::string path = Put(name, {1, 2, 3});
        std::filesystem::last_write_time(path,
                                         std::chrono::file_clock::from_sys(clock.Now() - age));
        return path;
    };
    const std::string old = aged("type-16_000003_2026-07-02_13-05-09Z.bin.tmp123456", 25h);
    const std::string olderName = aged("type-16_2026-07-01_10-00-00.bin.tmp77", 48h);
    const std::string recent = aged("type-16_000004_2026-07-04_12-05-09Z.bin.tmp654321", 23h);
    const std::string foreign = aged("notes.txt.tmp123", 48h);
    const std::string foreignToo = aged("type-16_000005_2026-07-02_13-05-09Z.bin.tmpx", 48h);
    ASSERT_TRUE(Save(1).Saved());
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_FALSE(std::filesystem::exists(olderName));
    EXPECT_TRUE(std::filesystem::exists(recent));
    EXPECT_TRUE(std::filesystem::exists(foreign));
    EXPECT_TRUE(std::filesystem::exists(foreignToo));
}

#if !defined(_WIN32)
// Backups are this user's alone: the folders the save makes are 0700, an open backups folder
// an earlier version made is closed, and every backup is 0600, whatever the umask allows.
TEST_F(BackupFolderTest, FoldersAndBackupsAreTheUsersAlone) {
    const mode_t before = ::umask(022);
    const std::string path = Save(1).path;
    const auto mode = [](const std::string& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    };
    EXPECT_EQ(mode(path), 0600u);
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode((dir.Path() / "data").string()), 0700u);

    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    ASSERT_TRUE(Save(2).Saved());
    EXPECT_EQ(mode(folder), 0700u);
    ::umask(before);
}
#endif

} // namespace
} // namespace glintwell
