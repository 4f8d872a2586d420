/*
 * Runs the folder lookups, picture opening and whole-file saving against real files in temporary
 * folders, one per test. The two folder tests steer the lookups through HOME and the XDG
 * variables, which belong to the whole process, so each unsets its XDG variable at the end. Saving
 * reports success as an empty text and failure as any other.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "SystemFiles.h"
#include "TestFiles.h"
#include "UserBackups.h"

namespace glintwell::platform {
namespace {

TEST(PosixFiles, DocumentsFolderFollowsTheUsersFolderSettingsAndIsNotCreated) {
    test::TempDir home;
    test::SetEnvironment("HOME", home.Path().string().c_str());
    test::SetEnvironment("XDG_CONFIG_HOME", home.File("config").c_str());
    EXPECT_EQ(DocumentsFolder(), home.File("Documents"));
    EXPECT_FALSE(std::filesystem::exists(home.File("Documents")));

    std::filesystem::create_directory(home.File("config"));
    // The lookup has to notice this file and put the value of HOME in for $HOME: the answer
    // changes from Documents to Papers between two calls in one process.
    ASSERT_TRUE(test::WriteFileText(home.File("config/user-dirs.dirs"),
                                    "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n"));
    EXPECT_EQ(DocumentsFolder(), home.File("Papers"));
    test::SetEnvironment("XDG_CONFIG_HOME", nullptr);
}

TEST(PosixFiles, BackupsAreKeptBelowTheUsersDataFolder) {
    test::TempDir home;
    test::SetEnvironment("HOME", home.Path().string().c_str());
    struct Case {
        const char* xdgDataHome; // nullptr: not set
        std::string expected;
    };
    // An unset, empty or relative value falls back to .local/share below HOME; an absolute one is
    // used with its trailing slashes dropped, so /srv/data// gives the same folder as /srv/data.
    const Case cases[] = {
        {nullptr, home.File(".local/share/glintwell/backups")},
        {"", home.File(".local/share/glintwell/backups")},
        {"relative/data", home.File(".local/share/glintwell/backups")}, // to be ignored
        {"/srv/data", "/srv/data/glintwell/backups"},
        {"/srv/data//", "/srv/data/glintwell/backups"},
    };
    for (const Case& c : cases) {
        test::SetEnvironment("XDG_DATA_HOME", c.xdgDataHome);
        EXPECT_EQ(BackupsFolder(), c.expected) << (c.xdgDataHome ? c.xdgDataHome : "(unset)");
    }
    test::SetEnvironment("XDG_DATA_HOME", nullptr);
}

TEST(PosixFiles, OnlyRegularFilesAreOpenedAsPictures) {
    test::TempDir dir;
    // Nobody writes to this pipe, so a plain blocking open for reading would hang the test instead
    // of failing.
    ASSERT_EQ(::mkfifo(dir.File("pipe.jpg").c_str(), 0600), 0);
    ASSERT_TRUE(test::WriteFileText(dir.File("a.jpg"), "abc"));
    const auto file = NewPictureFile();
    for (const std::string& name : {dir.File("pipe.jpg"), dir.Path().string(),
                                    dir.File("missing.jpg"), std::string("/dev/null")})
        EXPECT_FALSE(file->Open(name)) << name;
    ASSERT_TRUE(file->Open(dir.File("a.jpg")));
    std::uint64_t length = 0;
    ASSERT_TRUE(file->Length(length));
    EXPECT_EQ(length, 3u);
}

TEST(PosixFiles, SaveFileWholeReplacesTheFileOrLeavesItAsItWas) {
    test::TempDir dir;
    const std::string target = dir.File("out.bin");
    ASSERT_TRUE(test::WriteFileText(target, "old"));
    // The zero inside checks that the length comes from the array, not from a terminator.
    const std::uint8_t bytes[] = {1, 2, 3, 0, 4};
    EXPECT_EQ(SaveFileWhole(target, bytes), "");
    EXPECT_EQ(test::ReadFileBytes(target), std::vector<std::uint8_t>(std::begin(bytes), std::end(bytes)));
    EXPECT_NE(SaveFileWhole(dir.File("missing/out.bin"), bytes), "");
    // Nothing but the target is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

} // namespace
} // namespace glintwell::platform
