// glintwell-cli identify, run as a process against simulated writers of several types.

#include <gtest/gtest.h>

#include <QStringList>

#include <string>

#include "CliProcess.h"

namespace glintwell {
namespace {

// Runs the identify command as its own process once for each row of a table and checks what it
// reports. A row's arguments go in after the word identify, and its exit status and output are
// then held against the row. Stdout must match to the last byte, while stderr need only begin with
// the row's text.
struct IdentifyCase {
    const char* name;
    QStringList args;
    int status;
    std::string out; // whole stdout
    std::string errStart;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// IdentifyCase; without it a failure would show the row as raw bytes.
void PrintTo(const IdentifyCase& c, std::ostream* os) {
    *os << c.name;
}

class IdentifyCommandTest : public ::testing::TestWithParam<IdentifyCase> {};

TEST_P(IdentifyCommandTest, PrintsWhatTheWriterIsAndWhereItTakesTheSplash) {
    const IdentifyCase& c = GetParam();
    const test::CliResult r = test::RunCli(QStringList{QStringLiteral("identify")} + c.args);
    // EXPECT rather than ASSERT, so a wrong status still lets both output checks run and report.
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    // A prefix, so words after it, such as a usage hint, can change without breaking the row.
    EXPECT_TRUE(r.err.starts_with(c.errStart)) << r.err;
}

// A writer that cannot take a splash still ends with status 0, as type 7 does; status 2 is for bad
// arguments. For type 0 the splash address, 0x00400000, is the one shown for memory region 3; type
// 16 shows 0x00E80000 and no region line.
INSTANTIATE_TEST_SUITE_P(
    Writers, IdentifyCommandTest,
    ::testing::Values(
        IdentifyCase{"fixed_address",
                     {"--simulate", "16"},
                     0,
                     "Writer:             simulated\n"
                     "Model:              Ondara\n"
                     "Type:               16\n"
                     "Variant number:     0\n"
                     "Variant flag:       0\n"
                     "Extra value:        0\n"
                     "Maximum block size: 65536 bytes\n"
                     "Splash screen:      yes, at 0x00E80000 in pixel format 3 (18-bit pixels in "
                     "three bytes)\n",
                     ""},
        IdentifyCase{"asks_region_3",
                     {"--simulate=0"},
                     0,
                     "Writer:             simulated\n"
                     "Model:              Not Real\n"
                     "Type:               0\n"
                     "Variant number:     0\n"
                     "Variant flag:       0\n"
                     "Maximum block size: 65536 bytes\n"
                     "Memory region 3:    address 0x00400000, flag 1\n"
                     "Splash screen:      yes, at 0x00400000 in pixel format 5 (16-bit 5-6-5 "
                     "pixels in two bytes)\n",
                     ""},
        IdentifyCase{"refused_type_small_blocks",
                     {"--simulate", "7"},
                     0,
                     "Writer:             simulated\n"
                     "Model:              Varo Quillo Student\n"
                     "Type:               7\n"
                     "Variant number:     0\n"
                     "Variant flag:       0\n"
                     "Maximum block size: 8192 bytes\n"
                     "Splash screen:      no, Varo Quillo Student doesn't support loading of "
                     "splash screen at this time.\n",
                     ""},
        IdentifyCase{"bad_type",
                     {"--simulate", "17x"},
                     2,
                     "",
                     "glintwell-cli identify: the writer type must be a number"},
        IdentifyCase{"unknown_option",
                     {"--fast"},
                     2,
                     "",
                     "glintwell-cli identify: unknown option '--fast'"}),
    [](const ::testing::TestParamInfo<IdentifyCase>& info) {
        // GoogleTest allows only letters, digits and underscores here, and no two rows alike.
        return std::string(info.param.name);
    });

} // namespace
} // namespace glintwell
