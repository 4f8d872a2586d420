// Which shared libraries glintwell-cli maps for each command, as the dynamic loader reports
// them: Qt (and ICU, which Qt brings) only for a command that reads or writes the user's
// settings or finds the Documents folder, never for convert, --help or --version.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <ostream>
#include <string>

namespace glintwell {
namespace {

struct StartupCase {
    const char* name;
    QStringList args; // "HOME/" at the start of an argument stands for the test's home folder
    bool mapsQt;
};

void PrintTo(const StartupCase& c, std::ostream* os) {
    *os << c.name;
}

// The dynamic loader's list of the libraries it maps (LD_DEBUG=libs), from stderr.
std::string LibrariesMappedBy(const QStringList& args, const QString& home) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("libs"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home);
    process.start(QStringLiteral(GLINTWELL_CLI_PATH), args);
    if (!process.waitForFinished(60'000)) {
        ADD_FAILURE() << "glintwell-cli did not finish";
        process.kill();
        process.waitForFinished();
    }
    return process.readAllStandardError().toStdString();
}

class StartupLibrariesTest : public ::testing::TestWithParam<StartupCase> {};

TEST_P(StartupLibrariesTest, QtIsMappedOnlyWhereSettingsAreUsed) {
    const StartupCase& c = GetParam();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QStringList args;
    for (const QString& arg : c.args)
        args << (arg.startsWith(QStringLiteral("HOME/")) ? home.path() + arg.mid(4) : arg);
    const std::string libraries = LibrariesMappedBy(args, home.path());
    ASSERT_NE(libraries.find("calling init"), std::string::npos) << "no loader trace";
    EXPECT_EQ(libraries.find("libQt6Core") != std::string::npos, c.mapsQt) << libraries;
    if (!c.mapsQt) {
        EXPECT_EQ(libraries.find("libicu"), std::string::npos) << libraries;
    }
}

const StartupCase kCases[] = {
    {"help", {"--help"}, false},
    {"version", {"--version"}, false},
    {"convert", {"convert", GLINTWELL_TEST_PICTURE, "-o", "HOME/splash.bin"}, false},
    {"load", {"load", GLINTWELL_TEST_PICTURE, "--simulate", "16"}, true},
};

INSTANTIATE_TEST_SUITE_P(Commands, StartupLibrariesTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace glintwell
