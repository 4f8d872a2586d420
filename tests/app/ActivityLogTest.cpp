/*
 * The log is run against a temporary folder and a clock that moves only when told, and the file's
 * exact text is compared afterwards. Each test gets a fresh folder and clock from the fixture.
 * Beyond the wording, the tests fix when the log must stay closed: while another holder has the
 * lock, or when its folder is missing. The last test points the environment at the temporary
 * folder and puts it back at the end.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <clocale>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "ActivityLog.h"
#include "TestSupport.h"

namespace glintwell {
namespace {

using test::FakeClock;

std::string ReadAll(const QString& path) {
    QFile file(path);
    // A missing file reads differently from an empty one, so a test that expects "" also proves
    // that the file is there.
    if (!file.open(QIODevice::ReadOnly))
        return "<no file>";
    return file.readAll().toStdString();
}

class ActivityLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected times are written in UTC; the machine's own zone would shift them.
        test::UseUtc();
        ASSERT_TRUE(dir_.isValid());
    }
    std::string Folder() const { return dir_.path().toStdString(); }
    QString LogFile() const { return dir_.filePath("QVUpdate.log"); }

    QTemporaryDir dir_;
    FakeClock clock_;
};

TEST_F(ActivityLogTest, DateIsInTheCLocaleWithTwoSpacesBeforeTheTime) {
    EXPECT_EQ(ActivityLog::FormatDate(test::SomeMoment()), "July 04, 2026  13:05:09");
    // The program's own locale (a window program takes the user's) does not change the
    // month's name. Checked with whichever of these the machine has.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // A locale the machine lacks gives null and changes nothing, so it is passed over. The saved
    // name is a copy because later setlocale calls may overwrite the string they return.
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            EXPECT_EQ(ActivityLog::FormatDate(test::SomeMoment()), "July 04, 2026  13:05:09")
                << name;
        }
    }
    std::setlocale(LC_ALL, saved.c_str());
    // One second before 2026 begins in UTC, so a slip in the zone or the rounding would change the
    // year as well.
    EXPECT_EQ(ActivityLog::FormatDate(Clock::TimePoint(std::chrono::seconds(1767225599))),
              "December 31, 2025  23:59:59");
}

TEST_F(ActivityLogTest, OneRecordPerCommandWithExactLines) {
    ActivityLog log(clock_, Folder());
    log.OpenLog();
    ASSERT_TRUE(log.IsOpen());
    log.WriteLog("Picture a.jpg has been loaded.\n");
    // The clock goes from 13:05:09 to 13:05:11: the half second is cut off, not rounded up.
    clock_.Advance(std::chrono::milliseconds(2500));
    log.CloseLog();
    EXPECT_FALSE(log.IsOpen());

    log.OpenLog();
    log.WriteLog("one\ntwo");
    log.CloseLog();

    // WriteLog adds a newline of its own, so a message that already ends in one leaves a blank
    // line. A message of two lines gets one date, before the first. Opening again adds to the same
    // file.
    EXPECT_EQ(ReadAll(LogFile()), "July 04, 2026  13:05:09 - : Version: 2.00\n"
                                  "July 04, 2026  13:05:09 - Picture a.jpg has been loaded.\n"
                                  "\n"
                                  "July 04, 2026  13:05:11 - Exiting\n"
                                  "July 04, 2026  13:05:11 - : Version: 2.00\n"
                                  "July 04, 2026  13:05:11 - one\ntwo\n"
                                  "July 04, 2026  13:05:11 - Exiting\n");
}

TEST_F(ActivityLogTest, AppendsToWhatIsThereAndEachLineIsOnDiskAtOnce) {
    {
        // The block closes this file, and so writes its text out, before the log opens it.
        QFile old(LogFile());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older lines\n");
    }
    ActivityLog log(clock_, Folder());
    log.OpenLog();
    // Read while the log is still open: text held back until CloseLog would fail here.
    EXPECT_EQ(ReadAll(LogFile()), "older lines\nJuly 04, 2026  13:05:09 - : Version: 2.00\n");
    log.WriteLog("event");
    EXPECT_EQ(ReadAll(LogFile()), "older lines\nJuly 04, 2026  13:05:09 - : Version: 2.00\n"
                                  "July 04, 2026  13:05:09 - event\n");
    log.CloseLog();
}

TEST_F(ActivityLogTest, LongTextsAreWrittenWhole) {
    // Far longer than a usual line buffer, so a cut in a fixed-size one would show.
    const std::string name(5000, 'n');
    ActivityLog log(clock_, Folder());
    log.OpenLog();
    log.WriteLog("Unable to open " + name + ".\n");
    log.CloseLog();
    EXPECT_NE(ReadAll(LogFile()).find(" - Unable to open " + name + ".\n\n"), std::string::npos);
}

TEST_F(ActivityLogTest, WriteAndCloseDoNothingWhileClosed) {
    ActivityLog log(clock_, Folder());
    log.WriteLog("nobody hears this");
    log.CloseLog();
    EXPECT_FALSE(QFile::exists(LogFile()));
}

TEST_F(ActivityLogTest, AHeldLogIsSkipped) {
    {
        QFile create(LogFile());
        ASSERT_TRUE(create.open(QIODevice::WriteOnly));
    }
    // Another holder of the log: its own open file with the exclusive lock on it.
    const int other = ::open(LogFile().toLocal8Bit().constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // A flock lock belongs to the open file, not to the process, so this second descriptor shuts
    // the log out even within one program. LOCK_NB makes the call fail instead of waiting.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

    ActivityLog log(clock_, Folder());
    log.OpenLog();
    EXPECT_FALSE(log.IsOpen());
    log.WriteLog("lost");
    log.CloseLog();
    // Neither the version line nor the message may reach a log that was skipped.
    EXPECT_EQ(ReadAll(LogFile()), "");

    // While this one holds it, a second log skips it in turn.
    ::close(other);
    // Closing the other descriptor released its lock, and the same object can try again after a
    // failed opening.
    log.OpenLog();
    ASSERT_TRUE(log.IsOpen());
    ActivityLog second(clock_, Folder());
    second.OpenLog();
    EXPECT_FALSE(second.IsOpen());
    log.CloseLog();
}

TEST_F(ActivityLogTest, AMissingFolderIsNeverCreated) {
    const std::string missing = Folder() + "/Documents";
    ActivityLog log(clock_, missing);
    log.OpenLog();
    EXPECT_FALSE(log.IsOpen());
    log.CloseLog();
    EXPECT_FALSE(QDir(QString::fromStdString(missing)).exists());

    // An empty folder name means no log at all.
    ActivityLog none(clock_, "");
    none.OpenLog();
    EXPECT_FALSE(none.IsOpen());
}

TEST_F(ActivityLogTest, ByDefaultTheLogLivesInTheDocumentsFolder) {
    const QByteArray home = qgetenv("HOME");
    // Both variables matter: a user-dirs.dirs file in the configuration folder can name another
    // Documents folder, so that folder is moved too. They hold for the whole process and later
    // tests would see them, hence the restoring below.
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", dir_.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toLocal8Bit());

    const std::string documents = dir_.filePath("Documents").toStdString();
    EXPECT_EQ(ActivityLog::DocumentsFolder(), documents);
    ActivityLog log(clock_);
    EXPECT_EQ(log.LogPath(), documents + "/QVUpdate.log");
    log.OpenLog(); // the folder does not exist yet
    EXPECT_FALSE(log.IsOpen());
    ASSERT_TRUE(QDir(dir_.path()).mkdir("Documents"));
    // The object that failed above opens once the folder exists, so the folder is looked for at
    // each opening.
    log.OpenLog();
    EXPECT_TRUE(log.IsOpen());
    log.CloseLog();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(documents + "/QVUpdate.log")));

    qputenv("HOME", home);
    // A variable that was not set comes back null and is unset again, rather than left set but
    // empty.
    if (config.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", config);
}

} // namespace
} // namespace glintwell
