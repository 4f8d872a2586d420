// The manual pages keep step with the programs: every option a program's --help (or one of
// its commands' --help) names has an entry of its own in the program's manual page, every
// option the page has an entry for is one the program takes, and every command of
// glintwell-cli has its line in the page's synopsis.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <string>

namespace glintwell {
namespace {

const QString kManualDir = QStringLiteral(GLINTWELL_MANUAL_DIR);

// What `program ARGS` prints on stdout.
QString Output(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The options named in `text`: "--name" and "-x", not the dashes inside words or numbers
// ("16-bit", "e-mail").
QSet<QString> OptionsIn(const QString& text) {
    static const QRegularExpression option(
        QStringLiteral("(?<![\\w-])(--?[a-z][a-z-]*)(?![\\w-])"));
    QSet<QString> options;
    for (const QRegularExpressionMatch& m : option.globalMatch(text))
        options.insert(m.captured(1));
    return options;
}

// A manual page's source as plain text: "\-" as "-", font changes dropped.
QString PlainManual(const QString& name) {
    QFile file(kManualDir + QLatin1Char('/') + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    text.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
    return text;
}

// The options a manual page has an entry for: those in the tags of its tagged paragraphs
// (the line after each ".TP").
QSet<QString> EntryOptions(const QString& manual) {
    QSet<QString> options;
    const QStringList lines = manual.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] == QStringLiteral(".TP"))
            options.unite(OptionsIn(lines[i + 1]));
    }
    return options;
}

std::string Sorted(const QSet<QString>& set) {
    QStringList list(set.begin(), set.end());
    list.sort();
    return list.join(QLatin1Char(' ')).toStdString();
}

void ExpectSameOptions(const QSet<QString>& help, const QString& manual) {
    const QSet<QString> entries = EntryOptions(manual);
    EXPECT_EQ(Sorted(QSet<QString>(help).subtract(entries)), "")
        << "named by --help but without an entry in the manual page";
    EXPECT_EQ(Sorted(QSet<QString>(entries).subtract(help)), "")
        << "with an entry in the manual page but named by no --help";
}

TEST(ManPageOptionsTest, TheToolsPageHasAnEntryForEveryOptionOfEveryCommand) {
    const QString cli = QStringLiteral(GLINTWELL_CLI_PATH);
    const QString summary = Output(cli, {QStringLiteral("--help")});
    const QString manual = PlainManual(QStringLiteral("glintwell-cli.1.in"));
    // "  convert PICTURE -o SPLASH.bin ..." in the summary names a command.
    static const QRegularExpression commandLine(QStringLiteral("^  ([a-z]+)\\b"),
                                                QRegularExpression::MultilineOption);
    QStringList commands;
    for (const QRegularExpressionMatch& m : commandLine.globalMatch(summary))
        commands << m.captured(1);
    ASSERT_GE(commands.size(), 8) << summary.toStdString();

    QSet<QString> help = OptionsIn(summary);
    for (const QString& command : commands) {
        help.unite(OptionsIn(Output(cli, {command, QStringLiteral("--help")})));
        EXPECT_TRUE(
            manual.contains(QStringLiteral("\n.B glintwell-cli ") + command + QLatin1Char('\n')))
            << command.toStdString() << " has no line in the synopsis";
    }
    ExpectSameOptions(help, manual);
}

#ifdef GLINTWELL_GUI_PATH
TEST(ManPageOptionsTest, TheWindowsPageHasAnEntryForEveryOption) {
    const QString help = Output(QStringLiteral(GLINTWELL_GUI_PATH), {QStringLiteral("--help")});
    ASSERT_TRUE(help.startsWith(QStringLiteral("Usage: glintwell "))) << help.toStdString();
    ExpectSameOptions(OptionsIn(help), PlainManual(QStringLiteral("glintwell.1.in")));
}
#endif

} // namespace
} // namespace glintwell
