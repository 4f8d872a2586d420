// The top-level options that command-line users expect of both programs: --version prints
// the program's name and version, --help a usage text, both on stdout with status 0. The
// window program answers them without a display.

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <ostream>
#include <string>

namespace glintwell {
namespace {

struct OptionCase {
    const char* name;
    const char* program;
    QStringList args;
    std::string outStart; // the start of stdout; the whole of it when `whole`
    bool whole;
};

void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgramOptionsTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(ProgramOptionsTest, AnswersOnStdoutAndExitsZero) {
    const OptionCase& c = GetParam();
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.start(QString::fromUtf8(c.program), c.args);
    ASSERT_TRUE(process.waitForFinished(60'000));
    const std::string out = process.readAllStandardOutput().toStdString();
    const std::string err = process.readAllStandardError().toStdString();
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(process.exitCode(), 0) << err;
    EXPECT_EQ(err, "");
    if (c.whole)
        EXPECT_EQ(out, c.outStart);
    else
        EXPECT_TRUE(out.starts_with(c.outStart)) << out;
}

const OptionCase kCases[] = {
    {"cli_version",
     GLINTWELL_CLI_PATH,
     {"--version"},
     "glintwell-cli " GLINTWELL_VERSION "\n",
     true},
    {"cli_help", GLINTWELL_CLI_PATH, {"--help"}, "Usage: glintwell-cli COMMAND", false},
#ifdef GLINTWELL_GUI_PATH
    {"window_version",
     GLINTWELL_GUI_PATH,
     {"--version"},
     "glintwell " GLINTWELL_VERSION "\n",
     true},
    {"window_help", GLINTWELL_GUI_PATH, {"--help"}, "Usage: glintwell ", false},
    {"window_help_after_qt_option",
     GLINTWELL_GUI_PATH,
     {"-style", "fusion", "-h"},
     "Usage: glintwell ",
     false},
#endif
};

INSTANTIATE_TEST_SUITE_P(Programs, ProgramOptionsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace glintwell
