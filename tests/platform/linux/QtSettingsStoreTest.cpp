/*
 * Writes texts to an INI file through one store and reads them back through another, so that a
 * text must outlive the object that wrote it. Entries or files that do not exist read as empty.
 * The last test checks which file below XDG_CONFIG_HOME the user's store picks.
 */
#include <gtest/gtest.h>

#include "QtSettingsStore.h"
#include "TestFiles.h"
#include "UserSettings.h"

namespace glintwell::platform {
namespace {

TEST(QtSettingsStore, TextsComeBackByteForByteAndMissingReadsEmpty) {
    test::TempDir dir;
    // The first name is split after \xAF because the c of "code" is a hex digit and would join the
    // escape.
    const std::string file = dir.File("store.ini");
    // UTF-8, bytes of another encoding (a Latin-1 "café" that opens fine as a file name),
    // and the characters INI files treat specially.
    const std::string names[] = {
        "/home/ann/Pictures/\xC3\x9Cn\xC3\xAF" "code name, with = and ;.jpg",
        "/home/ann/Pictures/caf\xE9.jpg",
        "/tmp/\xFF\xFE\x80 odd bytes \\ \"quoted\".jpg",
        "",
    };
    for (const std::string& name : names) {
        {
            const auto store = QtSettingsStore::InFile(file);
            store->WriteSourceFile(name);
        }
        // Every name goes to the same entry, so the empty one at the end must replace the text
        // before it.
        const auto again = QtSettingsStore::InFile(file);
        EXPECT_EQ(again->ReadSourceFile(), name);
        EXPECT_EQ(again->ReadText("Settings", "SourceFile"), name);
    }
    EXPECT_EQ(QtSettingsStore::InFile(file)->ReadText("Settings", "Other"), "");
    EXPECT_EQ(QtSettingsStore::InFile(dir.File("none.ini"))->ReadSourceFile(), "");

    QtSettingsStore::InFile(file)->WriteSourceFile("/plain.jpg");
    EXPECT_NE(test::ReadFileText(file).find("[Settings]\nSourceFile=/plain.jpg"),
              std::string::npos);
}

TEST(QtSettingsStore, UserStoreIsFiledUnderTheOrganisationAndProgramName) {
    test::TempDir home;
    test::SetEnvironment("XDG_CONFIG_HOME", home.Path().string().c_str());
    EXPECT_EQ(ProgramName(), "platform_tests");
    const QtSettingsStore store(ProgramName());
    EXPECT_EQ(store.Location(), home.File("Quorvale L.L.C./platform_tests.conf"));
    test::SetEnvironment("XDG_CONFIG_HOME", nullptr);
}

} // namespace
} // namespace glintwell::platform
