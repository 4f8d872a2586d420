/*
 * One test writes a picture's name to a settings file and reads it back through a second store,
 * then checks the raw text; the other checks where the user's own store is filed.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "SettingsStore.h"

namespace glintwell {
namespace {

TEST(SettingsStore, SourceFileRoundTripsAndMissingReadsEmpty) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("store.ini");
    // Holds what an INI file treats specially: "=", ";", a comma, spaces and letters outside
    // ASCII.
    const std::string name = "/home/ann/Pictures/Ünïcode name, with = and ;.jpg";
    {
        // The block ends this store before the next one opens the file.
        SettingsStore store(file);
        EXPECT_EQ(store.ReadSourceFile(), "");
        store.WriteSourceFile(name);
    }
    SettingsStore again(file);
    EXPECT_EQ(again.ReadSourceFile(), name);
    EXPECT_EQ(again.ReadText("Settings", "SourceFile"), name);
    EXPECT_EQ(again.ReadText("Settings", "Other"), "");

    QFile ini(file);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("[Settings]\nSourceFile="));
}

TEST(SettingsStore, UserStoreIsFiledUnderTheOrganisationAndProgramName) {
    EXPECT_EQ(SettingsStore::ProgramName(), QStringLiteral("app_tests"));
    SettingsStore store;
    EXPECT_TRUE(store.Location().endsWith(QStringLiteral("/Quorvale L.L.C./app_tests.conf")))
        << store.Location().toStdString();
}

} // namespace
} // namespace glintwell
