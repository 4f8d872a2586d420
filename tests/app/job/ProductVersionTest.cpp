/*
 * Checks the version the build reports, how four version numbers become one text, and how the
 * activity log shortens that text for its own use.
 */
#include <gtest/gtest.h>

#include "ActivityLog.h"
#include "ProductVersion.h"
#include "ProgramVersion.h"

namespace glintwell {
namespace {

// On Windows this reads the test program's own version record, which it carries like
// every program file of the build.
TEST(ProductVersion, TheBuildIsVersionTwo) {
    using platform::GetProductVersion;
    using platform::GetProductVersionText;
    // Neither start value is an expected result, so a call that returned true without writing its
    // outputs would fail the comparisons below.
    std::uint32_t most = 0xDEADBEEF;
    std::uint32_t least = 0xDEADBEEF;
    EXPECT_TRUE(GetProductVersion(&most, &least));
    EXPECT_EQ(most, 0x00020000u);
    EXPECT_EQ(least, 0u);
    EXPECT_TRUE(GetProductVersion(nullptr, nullptr));
    EXPECT_EQ(GetProductVersionText(), "2.000");
    EXPECT_EQ(ActivityLog::LogVersionText(GetProductVersionText()), "2.00");
}

struct VersionCase {
    std::uint32_t major, minor, build, revision;
    const char* text;
};

TEST(ProductVersion, TextRunsMinorBuildAndRevisionTogether) {
    // Only the major number is set off by a dot, so 2, 10, 0, 1 gives 2.1001.
    const VersionCase cases[] = {
        {2, 0, 0, 0, "2.000"},   {1, 2, 3, 4, "1.234"},
        {2, 10, 0, 1, "2.1001"}, {3, 1, 12, 5, "3.1125"},
        {0, 0, 0, 0, "0.000"},   {65535, 65535, 65535, 65535, "65535.655356553565535"},
    };
    for (const VersionCase& c : cases) {
        EXPECT_EQ(FormatProductVersionText(c.major << 16 | c.minor, c.build << 16 | c.revision),
                  c.text);
    }
}

TEST(ProductVersion, LogDropsTheLastCharacterOfLongerTexts) {
    // The final 5 goes from 3.1125, while texts of one or no characters come back unchanged.
    EXPECT_EQ(ActivityLog::LogVersionText("3.1125"), "3.112");
    EXPECT_EQ(ActivityLog::LogVersionText("7"), "7");
    EXPECT_EQ(ActivityLog::LogVersionText(""), "");
}

} // namespace
} // namespace glintwell
