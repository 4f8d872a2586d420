#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <QMenu>
#include <QRegularExpression>

#include <algorithm>

#include "DialogFixture.h"
#include "PutBackDlg.h"
#include "ExpectedSplash.h"
#include "SplashCapability.h"
#include "TestFiles.h"
#include "WriterCommands.h"
#include "SimulatedWriter.h"
#include "UsbTransport.h"

namespace glintwell::test {
namespace {

// The main dialog, noting what the window showed right after each status text and each
// progress step, and whether every such call came on the window's thread.
class RecordingDlg : public CQVGlintwellDlg {
public:
    using CQVGlintwellDlg::CQVGlintwellDlg;

    void ShowStatusText(const std::string& text) override {
        CQVGlintwellDlg::ShowStatusText(text);
        statuses.push_back(Status()->text());
        onWindowThread = onWindowThread && QThread::currentThread() == thread();
    }

    void ShowProgress(std::uint32_t written, std::uint32_t total) override {
        CQVGlintwellDlg::ShowProgress(written, total);
        holdingOffWhileWriting.push_back(IsHoldingOffShutdown());
        progress.emplace_back(ProgressBar()->value(), ProgressBar()->maximum());
        progressAlwaysVisible = progressAlwaysVisible && ProgressBar()->isVisible();
        onWindowThread = onWindowThread && QThread::currentThread() == thread();
    }

    std::vector<QString> statuses;
    bool onWindowThread = true;
    std::vector<std::pair<int, int>> progress;
    bool progressAlwaysVisible = true;
    std::vector<bool> holdingOffWhileWriting;
};

class LoadCommandTest : public DialogFixture {
protected:
    LoadCommandTest() { writerTransport = &transport; }

    void SetUp() override {
        DialogFixture::SetUp();
        picture = QString::fromUtf8(GLINTWELL_TEST_PICTURE);
    }

    RecordingDlg& OpenRecording() {
        Open(std::make_unique<RecordingDlg>(Environment()));
        return static_cast<RecordingDlg&>(*dialog);
    }

    // Clicks Load and lets the window run until the job has ended.
    void ClickLoadAndWait(CQVGlintwellDlg& dlg) {
        QSignalSpy finished(&dlg, &CQVGlintwellDlg::LoadFinished);
        QTest::mouseClick(dlg.LoadButton(), Qt::LeftButton);
        ASSERT_TRUE(dlg.IsLoadRunning());
        ASSERT_TRUE(finished.wait(120000));
        EXPECT_FALSE(dlg.IsLoadRunning());
    }

    QString picture;
    SimulatedWriter writer{16};
    UsbTransport transport{writer};
};

TEST_F(LoadCommandTest, SuccessfulLoadShowsEveryStageThenTheSuccessBox) {
    StoreSourceFile("/pictures/older.jpg");
    RecordingDlg& dlg = OpenRecording();
    dlg.FileName().SetWindowText(picture);
    ClickLoadAndWait(dlg);

    EXPECT_EQ(dlg.statuses, (std::vector<QString>{"Reading Picture...", "Converting Picture...",
                                                  "Erasing Old Splash Screen...",
                                                  "Loading New Splash Screen...", " "}));
    EXPECT_TRUE(dlg.onWindowThread);

    // A type-16 writer takes 1,152,128 bytes in 18 blocks; the bar counts in percent.
    ASSERT_EQ(dlg.progress.size(), 19u);
    EXPECT_EQ(dlg.progress.front(), std::make_pair(0, 100));
    EXPECT_EQ(dlg.progress[9], std::make_pair(50, 100));
    EXPECT_EQ(dlg.progress.back(), std::make_pair(100, 100));
    EXPECT_TRUE(dlg.progressAlwaysVisible);
    EXPECT_FALSE(dlg.ProgressBar()->isVisible());

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Success");
    EXPECT_EQ(boxes[0].text, "Picture " + picture + " has been loaded.");
    EXPECT_EQ(boxes[0].icon, QMessageBox::NoIcon);
    EXPECT_TRUE(boxes[0].parentIsWindow);
    EXPECT_EQ(boxes[0].statusBehind, " ");
    EXPECT_TRUE(boxes[0].logAtThatTime.endsWith("Picture " + picture + " has been loaded.\n\n"));

    EXPECT_EQ(StoredSourceFile(), picture.toStdString());
    EXPECT_EQ(clock.Sleeps(),
              std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(2000)});
    EXPECT_TRUE(LogText().endsWith("Exiting\n"));
    EXPECT_FALSE(writer.IsOpen());
}

// Put Back shows the kept pictures as thumbnails in a chooser: the first kept one noted,
// the one on the writer marked and not to be chosen. Cancel leaves the writer as it is, Put
// Back puts the chosen picture back, and the next Put Back offers the one it replaced.
TEST_F(LoadCommandTest, PutBackChoosesAKeptPictureByItsThumbnail) {
    const ScopedDataFolder data(folder.filePath("data"));
    std::vector<std::uint8_t> known =
        ExpectedSplash(ReadFileBytes(GLINTWELL_TEST_PICTURE), kPixelFormat18Bit);
    std::reverse(known.begin() + 64, known.end() - 64);
    writer.PreloadMemory(kFixedSplashAddress, known);
    RecordingDlg& dlg = OpenRecording();
    dlg.FileName().SetWindowText(picture);
    ClickLoadAndWait(dlg);
    const std::vector<std::uint8_t> loaded = writer.ReadMemory(kFixedSplashAddress, known.size());
    ASSERT_NE(loaded, known);

    // What each chooser showed; the row to choose (none: Cancel).
    struct Shown {
        QStringList captions;
        std::vector<bool> selectable;
        std::vector<bool> hasThumbnail;
        int selectedRow = -1;
        bool windowTookInput = true;
        bool parentIsWindow = false;
    };
    std::vector<Shown> shown;
    std::optional<int> chooseRow;
    other = [&](QDialog& d) -> int {
        auto* chooser = qobject_cast<PutBackDlg*>(&d);
        if (chooser == nullptr)
            return QDialog::Rejected;
        Shown s;
        for (int row = 0; row < chooser->List()->count(); ++row) {
            const QListWidgetItem* item = chooser->List()->item(row);
            s.captions << item->text();
            s.selectable.push_back((item->flags() & Qt::ItemIsSelectable) != 0);
            s.hasThumbnail.push_back(!item->icon().isNull() &&
                                     item->icon().availableSizes().contains(QSize(160, 96)));
        }
        s.selectedRow = chooser->List()->currentRow();
        s.windowTookInput = dlg.LoadButton()->isEnabled();
        s.parentIsWindow = chooser->parentWidget() == &dlg;
        shown.push_back(s);
        if (!chooseRow)
            return QDialog::Rejected;
        chooser->List()->setCurrentRow(*chooseRow);
        // Only Put Back accepts, and only with a picture that can be put back chosen.
        if (!chooser->PutBackButton()->isEnabled())
            return QDialog::Rejected;
        chooser->PutBackButton()->click();
        return chooser->result();
    };
    const std::unique_ptr<QMenu> menu = dlg.CreateWindowMenu();
    QAction* putBack = menu->actions().at(1);
    const auto putBackAndWait = [&] {
        QSignalSpy finished(&dlg, &CQVGlintwellDlg::LoadFinished);
        putBack->trigger();
        ASSERT_TRUE(finished.wait(120000));
    };
    const QRegularExpression date("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$");

    // Cancel: nothing happens to the writer, and no box is shown.
    writer.ClearRequests();
    putBackAndWait();
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(shown[0].captions.size(), 1);
    const QStringList firstLines = shown[0].captions[0].split('\n');
    ASSERT_EQ(firstLines.size(), 2) << shown[0].captions[0].toStdString();
    EXPECT_TRUE(date.match(firstLines[0]).hasMatch()) << firstLines[0].toStdString();
    EXPECT_EQ(firstLines[1], "first kept, most likely the maker's");
    EXPECT_EQ(shown[0].selectable, std::vector<bool>{true});
    EXPECT_EQ(shown[0].hasThumbnail, std::vector<bool>{true});
    EXPECT_EQ(shown[0].selectedRow, 0);
    EXPECT_FALSE(shown[0].windowTookInput);
    EXPECT_TRUE(shown[0].parentIsWindow);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(writer.RequestsWithCode(kCmdErase).empty());

    // Put Back: the Load's statuses and boxes, and the writer shows its old picture again.
    chooseRow = 0;
    dlg.statuses.clear();
    putBackAndWait();
    EXPECT_EQ(writer.ReadMemory(kFixedSplashAddress, known.size()), known);
    EXPECT_EQ(dlg.statuses, (std::vector<QString>{"Reading Picture...",
                                                  "Erasing Old Splash Screen...",
                                                  "Loading New Splash Screen...", " "}));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].caption, "Success");
    // In pictures and dates, not in backup files.
    EXPECT_TRUE(QRegularExpression("^The picture your writer showed before "
                                   "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d is back on it\\.$")
                    .match(boxes[1].text)
                    .hasMatch())
        << boxes[1].text.toStdString();
    EXPECT_TRUE(LogText().contains("type-16_")); // the log still names the backup's file
    EXPECT_TRUE(dlg.LoadButton()->isEnabled());

    // Put Back again offers the Load's picture first; the maker's, now on the writer, is
    // marked so and cannot be chosen: choosing it puts nothing back.
    chooseRow = 1;
    putBackAndWait();
    ASSERT_EQ(shown.size(), 3u);
    ASSERT_EQ(shown[2].captions.size(), 2);
    EXPECT_TRUE(date.match(shown[2].captions[0]).hasMatch()) << shown[2].captions[0].toStdString();
    EXPECT_TRUE(shown[2].captions[1].endsWith(
        "\nfirst kept, most likely the maker's\nnow on the writer"))
        << shown[2].captions[1].toStdString();
    EXPECT_EQ(shown[2].selectable, (std::vector<bool>{true, false}));
    EXPECT_EQ(shown[2].selectedRow, 0);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(writer.ReadMemory(kFixedSplashAddress, known.size()), known);

    // The Load's picture goes back.
    chooseRow = 0;
    putBackAndWait();
    EXPECT_EQ(writer.ReadMemory(kFixedSplashAddress, known.size()), loaded);
}

// No backup can be made (the data folder is a file): the window asks before anything is
// erased, No the default; No leaves the writer as it was, Yes loads.
TEST_F(LoadCommandTest, ALoadThatCannotKeepABackupAsksFirst) {
    const QString blocker = folder.filePath("blocker");
    ASSERT_TRUE(WriteFileText(blocker.toStdString(), "x"));
    const ScopedDataFolder data(blocker);
    std::vector<std::uint8_t> known =
        ExpectedSplash(ReadFileBytes(GLINTWELL_TEST_PICTURE), kPixelFormat18Bit);
    writer.PreloadMemory(kFixedSplashAddress, known);
    RecordingDlg& dlg = OpenRecording();
    dlg.FileName().SetWindowText(picture);
    ClickLoadAndWait(dlg);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "No Backup");
    EXPECT_TRUE(boxes[0].text.startsWith("No backup could be made of the picture your writer "
                                         "shows now (cannot make the folder " +
                                         blocker))
        << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.endsWith("). Load anyway? That picture could not be put back."))
        << boxes[0].text.toStdString();
    EXPECT_EQ(boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(boxes[0].defaultButton, QMessageBox::No);
    EXPECT_TRUE(writer.RequestsWithCode(kCmdErase).empty());
    EXPECT_EQ(writer.ReadMemory(kFixedSplashAddress, known.size()), known);
    EXPECT_TRUE(dlg.LoadButton()->isEnabled());

    questionAnswer = QMessageBox::Yes;
    ClickLoadAndWait(dlg);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].caption, "Success");
    EXPECT_EQ(writer.RequestsWithCode(kCmdErase).size(), 1u);
}

// Shutdown and sleep are held off from the erase to the last block, and let go before the
// result's box; a failed erase lets go too.
TEST_F(LoadCommandTest, ShutdownAndSleepAreHeldOffWhileThePictureIsWritten) {
    RecordingDlg& dlg = OpenRecording();
    dlg.FileName().SetWindowText(picture);
    ClickLoadAndWait(dlg);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Success");
    EXPECT_EQ(*shutdownNotes, (std::vector<std::string>{"hold", "release"}));
    ASSERT_FALSE(dlg.holdingOffWhileWriting.empty());
    EXPECT_EQ(dlg.holdingOffWhileWriting,
              std::vector<bool>(dlg.holdingOffWhileWriting.size(), true));
    EXPECT_FALSE(dlg.IsHoldingOffShutdown());

    writer.FailErase();
    shutdownNotes->clear();
    ClickLoadAndWait(dlg);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].caption, "Erase Error");
    EXPECT_EQ(*shutdownNotes, (std::vector<std::string>{"hold", "release"}));
    EXPECT_FALSE(dlg.IsHoldingOffShutdown());
}

TEST_F(LoadCommandTest, NoWriterGivesTheConnectionErrorWithTheErrorIcon) {
    writer.SetPresent(false);
    StoreSourceFile("/pictures/older.jpg");
    RecordingDlg& dlg = OpenRecording();
    dlg.FileName().SetWindowText(picture);
    ClickLoadAndWait(dlg);

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].text, "Unable to open a connection with your steno machine.\nPlease make "
                             "sure the writer is turned On and the USB cable is firmly connected");
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(boxes[0].logAtThatTime.contains("firmly connected\n"));
    EXPECT_TRUE(dlg.statuses.empty());
    EXPECT_EQ(dlg.Status()->text(), " ");
    EXPECT_EQ(StoredSourceFile(), "/pictures/older.jpg");
}

// The box says why (a cut-short JPEG), the status line does not keep the step it stopped at,
// and a new name gets no verdict of the old one.
TEST_F(LoadCommandTest, ConversionFailureSaysWhyAndLeavesNoStaleStep) {
    const QString broken = folder.filePath("cut_half.jpg");
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A JPEG cut short halfway.
        const std::vector<std::uint8_t> whole = ReadFileBytes(GLINTWELL_TEST_PICTURE);
        file.write(reinterpret_cast<const char*>(whole.data()),
                   static_cast<qint64>(whole.size() / 2));
    }
    StoreSourceFile("/pictures/older.jpg");
    RecordingDlg& dlg = OpenRecording();
    dlg.FileName().SetWindowText(broken);
    ClickLoadAndWait(dlg);

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Convertion Error");
    EXPECT_EQ(boxes[0].text, "Problem converting image " + broken +
                                 ".\n\nThe picture data ends too early: the file is cut short or damaged.");
    EXPECT_EQ(boxes[0].statusBehind, "Converting Picture...");
    EXPECT_EQ(boxes[0].icon, QMessageBox::NoIcon);
    // The log line is the box's first line only.
    EXPECT_TRUE(LogText().contains("Problem converting image " + broken + ".\n\n"));
    EXPECT_FALSE(LogText().contains("ends too early"));
    EXPECT_EQ(dlg.Status()->text(), " ");
    EXPECT_EQ(StoredSourceFile(), "/pictures/older.jpg");
    EXPECT_TRUE(writer.RequestsWithCode(0x1009).empty()); // never erased

    // A new name: the pane reads it, and shows no verdict of the old one meanwhile.
    dlg.FileName().SetWindowText(picture);
    EXPECT_EQ(dlg.PreviewPane()->text(), "Reading...");
    EXPECT_EQ(dlg.Status()->text(), " ");
}

// Why a file could not be opened, below the box's own text; the log keeps its one line.
TEST_F(LoadCommandTest, UnableToOpenSaysWhy) {
    const QString locked = folder.filePath("locked.jpg");
    {
        QFile file(locked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    const bool rootReads = QFile(locked).open(QIODevice::ReadOnly); // root reads anything
    struct Row {
        QString name, reason;
    };
    std::vector<Row> rows = {
        {folder.filePath("missing.jpg"), "There is no file of that name."},
        {folder.path(), "It is a folder, not a file."},
        {folder.filePath("missing/a.jpg"), "There is no file of that name."},
        {"/" + QString(5000, 'a') + ".jpg", "The path is too long."},
    };
    if (!rootReads)
        rows.push_back({locked, "You have no permission to read it."});
    RecordingDlg& dlg = OpenRecording();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.left(80).toStdString());
        boxes.clear();
        dlg.FileName().SetWindowText(row.name);
        ClickLoadAndWait(dlg);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "File Error");
        EXPECT_EQ(boxes[0].text, "Unable to open " + row.name + ".\n\n" + row.reason);
        EXPECT_TRUE(LogText().contains("Unable to open " + row.name + ".\n\n"));
        EXPECT_FALSE(LogText().contains(row.reason.chopped(1)));
    }
}

TEST_F(LoadCommandTest, BoxesComeInTheJobsOrderEachAfterItsLogLine) {
    writer.FailBlockWriteAt(2);
    RecordingDlg& dlg = OpenRecording();
    dlg.FileName().SetWindowText(picture);
    ClickLoadAndWait(dlg);
    ClickLoadAndWait(dlg); // a second command in a row

    ASSERT_EQ(boxes.size(), 2u);
    for (const SeenBox& box : boxes) {
        EXPECT_EQ(box.caption, "Programming Error");
        EXPECT_EQ(box.text, "Unable to load " + picture + " picture.");
        EXPECT_TRUE(box.logAtThatTime.endsWith(box.text + "\n\n"));
    }
    EXPECT_EQ(LogText().count("Exiting\n"), 2);
}

TEST_F(LoadCommandTest, TheWindowTakesNoInputWhileTheJobRuns) {
    RecordingDlg& dlg = OpenRecording();
    QApplication::setActiveWindow(&dlg);
    dlg.FileName().SetWindowText(picture);
    dlg.LoadButton()->setFocus();

    bool checked = false;
    whileBoxShown = [&](QMessageBox&) {
        checked = true;
        EXPECT_TRUE(dlg.IsLoadRunning());
        EXPECT_FALSE(dlg.LoadButton()->isEnabled());
        EXPECT_FALSE(dlg.QuitButton()->isEnabled());
        EXPECT_FALSE(dlg.FileName().Edit()->isEnabled());
        EXPECT_FALSE(dlg.FileName().BrowseButton()->isEnabled());
        // Nothing ends it, nothing starts a second job, nothing changes the name.
        QTest::keyClick(&dlg, Qt::Key_Escape);
        QTest::keyClick(&dlg, Qt::Key_Return);
        EXPECT_FALSE(dlg.close());
        QTest::mouseClick(dlg.LoadButton(), Qt::LeftButton);
        QTest::keyClicks(dlg.FileName().Edit(), "typed");
        dlg.OnLoad();
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.FileName().GetWindowText(), picture);
        // The window still paints.
        EXPECT_FALSE(dlg.grab().isNull());
    };
    ClickLoadAndWait(dlg);
    EXPECT_TRUE(checked);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(writer.OpenCount(), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(boxes[0].windowTookInput);

    // Afterwards the window takes input again, with the focus back on Load.
    EXPECT_TRUE(dlg.LoadButton()->isEnabled());
    EXPECT_TRUE(dlg.QuitButton()->isEnabled());
    EXPECT_TRUE(dlg.FileName().BrowseButton()->isEnabled());
    EXPECT_EQ(dlg.focusWidget(), dlg.LoadButton());
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST_F(LoadCommandTest, ClosingTheProgramDuringAJobWaitsForItQuietly) {
    CQVGlintwellDlg& dlg = Open();
    dlg.FileName().SetWindowText(picture);
    QTest::mouseClick(dlg.LoadButton(), Qt::LeftButton);
    ASSERT_TRUE(dlg.IsLoadRunning());
    // The window goes while the job runs: the job's further calls show nothing, and the
    // window waits for the job to end, link closed.
    dialog.reset();
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(LogText().endsWith("Exiting\n"));
}

} // namespace
} // namespace glintwell::test
