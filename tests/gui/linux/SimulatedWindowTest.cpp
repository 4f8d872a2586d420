#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "CQVGlintwellApp.h"
#include "CQVGlintwellDlg.h"
#include "ModalRunner.h"
#include "RunProcess.h"
#include "SimulateOption.h"
#include "SimulatedWriterStore.h"
#include "SimulatedWriter.h"
#include "SplashReadBack.h"
#include "UserSettings.h"
#include "WriterCommands.h"

namespace glintwell::test {
namespace {

struct OptionCase {
    std::vector<const char*> args; // after the program name
    std::optional<std::uint32_t> type;
    std::string problem;
};

// The first look, before Qt takes its own options: only --simulate counts.
TEST(SimulateOptionTest, FindsTheWriterTypeAmongQtsOptionsAndRefusesBadOnes) {
    const std::string kBadNumber = "the writer type must be a number from 0 to 4294967295, not ";
    const OptionCase cases[] = {
        {{}, std::nullopt, ""},
        {{"-platform", "offscreen"}, std::nullopt, ""},
        {{"--simulate", "19"}, 19u, ""},
        {{"--simulate=0"}, 0u, ""},
        {{"-style", "fusion", "--simulate", "4294967295"}, 4294967295u, ""},
        {{"--simulate", "19", "/pictures/a.jpg"}, 19u, ""},
        {{"--simulate", "4294967296"}, std::nullopt, kBadNumber + "'4294967296'"},
        {{"--simulate=-1"}, std::nullopt, kBadNumber + "'-1'"},
        {{"--simulate", "16x"}, std::nullopt, kBadNumber + "'16x'"},
        {{"--simulate="}, std::nullopt, kBadNumber + "''"},
        {{"--simulate"}, std::nullopt, "option --simulate needs a writer type"},
        {{"--simulate", "16", "--simulate=17"},
         std::nullopt,
         "option --simulate given more than once"},
    };
    for (const OptionCase& c : cases) {
        std::vector<const char*> argv{"glintwell"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const SimulateOption parsed =
            FindSimulateOption(ArgumentViews(static_cast<int>(argv.size()), argv.data()));
        const std::string shown = argv.size() > 1 ? argv[1] : "(none)";
        EXPECT_EQ(parsed.type, c.type) << shown;
        EXPECT_EQ(parsed.problem, c.problem) << shown;
    }
}

// What is left once Qt has its options: the option and one picture.
TEST(SimulateOptionTest, TheWindowsCommandLineTakesOnePicture) {
    struct Case {
        std::vector<std::string_view> args;
        std::optional<std::uint32_t> type;
        std::optional<std::string> picture;
        std::string problem;
        bool fresh = false;
    };
    const Case cases[] = {
        {{}, std::nullopt, std::nullopt, ""},
        {{"/pictures/a b.jpg"}, std::nullopt, "/pictures/a b.jpg", ""},
        {{"--simulate", "19", "/p/a.jpg"}, 19u, "/p/a.jpg", ""},
        {{"/p/a.jpg", "--simulate=19"}, 19u, "/p/a.jpg", ""},
        {{"--", "-a.jpg"}, std::nullopt, "-a.jpg", ""},
        {{"-"}, std::nullopt, "-", ""},
        {{"/p/a.jpg", "/p/b.jpg"},
         std::nullopt,
         std::nullopt,
         "unexpected argument '/p/b.jpg' (one picture at a time)"},
        {{"--fast"}, std::nullopt, std::nullopt, "unknown option '--fast'"},
        {{"--simulate", "19", "--simulate", "19"},
         std::nullopt,
         std::nullopt,
         "option --simulate given more than once"},
        // A simulated writer that starts empty.
        {{"--simulate-fresh", "19", "/p/a.jpg"}, 19u, "/p/a.jpg", "", true},
        {{"--simulate-fresh=0"}, 0u, std::nullopt, "", true},
        {{"--simulate-fresh"}, std::nullopt, std::nullopt,
         "option --simulate-fresh needs a writer type"},
        {{"--simulate", "19", "--simulate-fresh", "19"},
         std::nullopt,
         std::nullopt,
         "option --simulate given more than once"},
    };
    for (const Case& c : cases) {
        const WindowArguments parsed = ParseWindowArguments(c.args);
        EXPECT_EQ(parsed.simulateFresh, c.fresh) << parsed.problem;
        EXPECT_EQ(parsed.simulateType, c.type) << parsed.problem;
        EXPECT_EQ(parsed.picture, c.picture) << parsed.problem;
        EXPECT_EQ(parsed.problem, c.problem);
    }
}

// The application object as main runs it with --simulate 19, the window answered in place
// of a user: its title, and a whole Load with the picture the field remembers.
TEST(SimulatedWindowTest, TheTitleSaysSoAndLoadWritesToTheSimulatedWriter) {
    const std::string picture = GLINTWELL_TEST_PICTURE;
    platform::NewUserSettings()->WriteSourceFile(picture);

    CQVGlintwellApp app;
    app.SimulateWriter(19);
    QString title;
    std::vector<QString> boxes;
    bool loadEnded = false;
    std::optional<SplashPicture> shown;
    const ScopedModalRunner runner([&](QDialog& d) -> int {
        if (auto* box = qobject_cast<QMessageBox*>(&d)) {
            boxes.push_back(box->windowTitle() + ": " + box->text());
            return QMessageBox::Ok;
        }
        auto* window = qobject_cast<CQVGlintwellDlg*>(&d);
        if (window == nullptr || app.Simulated() == nullptr)
            return QDialog::Rejected;
        window->show();
        title = window->windowTitle();
        QSignalSpy finished(window, &CQVGlintwellDlg::LoadFinished);
        window->LoadButton()->click();
        loadEnded = finished.wait(120000);
        const auto erases = app.Simulated()->RequestsWithCode(kCmdErase);
        if (!erases.empty())
            shown = ReadBackSplash(*app.Simulated(), erases.back().header.params[0]);
        return QDialog::Rejected;
    });
    app.InitInstance();

    EXPECT_EQ(title, "Glintwell (simulated writer)");
    ASSERT_TRUE(loadEnded);
    EXPECT_EQ(boxes, std::vector<QString>{"Success: Picture " + QString::fromStdString(picture) +
                                          " has been loaded."});
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->pixelFormat, 5u); // type 19 takes 16-bit pixels
    EXPECT_EQ(shown->raster.size(), 800u * 480u * 3u);
    // The window has closed and the simulated writer has been let go.
    EXPECT_EQ(app.Simulated(), nullptr);
}

// The window's simulated writer remembers from one run to the next what it shows, starts
// empty with --simulate-fresh, and says so when what it kept cannot be used.
TEST(SimulatedWindowTest, TheSimulatedWriterShowsWhatTheLastRunLeft) {
    const std::string picture = GLINTWELL_TEST_PICTURE;
    platform::NewUserSettings()->WriteSourceFile(picture);
    // One run of the window: what its writer showed at the start and the boxes shown; with
    // `load`, a Load.
    struct Run {
        bool showedPicture = false;
        std::vector<QString> boxes;
    };
    const auto runWindow = [&](bool fresh, bool load) {
        Run run;
        CQVGlintwellApp app;
        app.SimulateWriter(19, fresh);
        const ScopedModalRunner runner([&](QDialog& d) -> int {
            if (auto* box = qobject_cast<QMessageBox*>(&d)) {
                run.boxes.push_back(box->windowTitle() + ": " + box->text());
                return QMessageBox::Ok;
            }
            auto* window = qobject_cast<CQVGlintwellDlg*>(&d);
            if (window == nullptr || app.Simulated() == nullptr)
                return QDialog::Rejected;
            run.showedPicture =
                ReadBackSplash(*app.Simulated(), SimulatedWriter::kDefaultRegion3Address)
                    .has_value();
            if (load) {
                window->show();
                QSignalSpy finished(window, &CQVGlintwellDlg::LoadFinished);
                window->LoadButton()->click();
                EXPECT_TRUE(finished.wait(120000));
            }
            return QDialog::Rejected;
        });
        app.InitInstance();
        return run;
    };

    EXPECT_FALSE(runWindow(true, true).showedPicture);
    EXPECT_TRUE(runWindow(false, false).showedPicture);
    EXPECT_TRUE(runWindow(false, false).showedPicture);
    EXPECT_FALSE(runWindow(true, false).showedPicture);
    EXPECT_FALSE(runWindow(false, false).showedPicture); // the fresh run left it empty

    const QString kept = QString::fromStdString(SimulatedWriterStore::UserFolder()) +
                         QStringLiteral("/type-19.bin");
    QDir().mkpath(QString::fromStdString(SimulatedWriterStore::UserFolder()));
    {
        QFile junk(kept);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, '\x07'));
    }
    const Run damaged = runWindow(false, false);
    EXPECT_FALSE(damaged.showedPicture);
    ASSERT_EQ(damaged.boxes.size(), 1u);
    EXPECT_EQ(damaged.boxes[0], "Glintwell: The simulated writer's kept picture " + kept +
                                    " cannot be used (it holds 4096 bytes, not the 768128 of "
                                    "this writer's splash image): the simulated writer starts "
                                    "empty.");
    QFile::remove(kept);
}

// Started as "glintwell --simulate 19 PICTURE": the field holds the picture (not the
// remembered one) and nothing is loaded until the user asks; Enter in the field loads it,
// the success box comes, and the window stays open. A file dropped on the field, or on the
// window, then takes the field's place.
TEST(SimulatedWindowTest, APictureGivenToTheProgramFillsTheFieldAndEnterLoadsIt) {
    const std::string picture = GLINTWELL_TEST_PICTURE;
    platform::NewUserSettings()->WriteSourceFile("/pictures/remembered.jpg");
    QTemporaryDir folder;
    const std::string notAPicture = folder.filePath("notes.jpg").toStdString();
    {
        QFile notes(QString::fromStdString(notAPicture));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("plain text");
    }
    const char* argv[] = {"glintwell", "--simulate", "19", picture.c_str()};
    const WindowArguments arguments = ParseWindowArguments(ArgumentViews(4, argv));
    ASSERT_TRUE(arguments.problem.empty());

    CQVGlintwellApp app;
    app.SimulateWriter(*arguments.simulateType);
    app.OpenPicture(*arguments.picture);
    QString fieldAtStart;
    int opensBeforeEnter = -1;
    std::vector<QString> boxes;
    bool loadEnded = false;
    bool stillOpen = false;
    QString afterDropOnField;
    QString afterDropOnWindow;
    QSize previewAtStart;
    QString reasonForText;
    QSize previewAfterLoad;
    bool focusAtStart = false;
    std::string rawNameAfterDrop;
    std::string rawDropped;
    const ScopedModalRunner runner([&](QDialog& d) -> int {
        if (auto* box = qobject_cast<QMessageBox*>(&d)) {
            boxes.push_back(box->windowTitle() + ": " + box->text());
            return QMessageBox::Ok;
        }
        auto* window = qobject_cast<CQVGlintwellDlg*>(&d);
        if (window == nullptr || app.Simulated() == nullptr)
            return QDialog::Rejected;
        window->show();
        QApplication::setActiveWindow(window);
        fieldAtStart = window->FileName().GetWindowText();
        opensBeforeEnter = app.Simulated()->OpenCount();
        QSignalSpy previewShown(window, &CQVGlintwellDlg::PreviewShown);
        if (previewShown.wait(120000))
            previewAtStart = window->PreviewPane()->pixmap().size();

        // Enter at once: the focus starts in the field.
        QLineEdit* edit = window->FileName().Edit();
        focusAtStart = QApplication::focusWidget() == edit;
        QSignalSpy finished(window, &CQVGlintwellDlg::LoadFinished);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        loadEnded = finished.wait(120000);
        stillOpen = window->isVisible();
        if (previewShown.wait(120000))
            previewAfterLoad = window->PreviewPane()->pixmap().size();

        // A file that is no picture: the pane says why, shortly after the field changed.
        window->FileName().SetWindowText(QString::fromStdString(notAPicture));
        if (previewShown.wait(120000))
            reasonForText = window->PreviewPane()->text();

        // Two files dragged from a file manager: the first one's path.
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile("/pictures/dropped one.jpg"),
                       QUrl::fromLocalFile("/pictures/second.jpg")});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(edit, &enter);
        QDropEvent onField(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton,
                           Qt::NoModifier);
        QApplication::sendEvent(edit, &onField);
        afterDropOnField = window->FileName().GetWindowText();
        if (!enter.isAccepted() || !onField.isAccepted())
            afterDropOnField += " (not accepted)";

        // A file URL given as text, dropped on the window itself.
        QMimeData text;
        text.setText(QStringLiteral("file:///pictures/as%20text.jpg\n"));
        QDragEnterEvent enterWindow(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton,
                                    Qt::NoModifier);
        QApplication::sendEvent(window, &enterWindow);
        QDropEvent onWindow(QPointF(5, 5), Qt::CopyAction, &text, Qt::LeftButton,
                            Qt::NoModifier);
        QApplication::sendEvent(window, &onWindow);
        afterDropOnWindow = window->FileName().GetWindowText();
        if (!enterWindow.isAccepted() || !onWindow.isAccepted())
            afterDropOnWindow += " (not accepted)";

        // A name that is not UTF-8 (Latin-1 "é"): shown as best it can be, loaded as it is.
        QMimeData latin1;
        latin1.setUrls({QUrl(QStringLiteral("file:///pictures/caf%E9.jpg"))});
        rawDropped = CQVGlintwellDlg::DroppedFile(latin1).value_or("");
        QDragEnterEvent enterRaw(QPoint(5, 5), Qt::CopyAction, &latin1, Qt::LeftButton,
                                 Qt::NoModifier);
        QApplication::sendEvent(window, &enterRaw);
        QDropEvent raw(QPointF(5, 5), Qt::CopyAction, &latin1, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &raw);
        rawNameAfterDrop = window->FileNameText();
        return QDialog::Rejected;
    });
    app.InitInstance();

    EXPECT_EQ(fieldAtStart, QString::fromStdString(picture));
    EXPECT_EQ(opensBeforeEnter, 0);
    EXPECT_TRUE(focusAtStart);
    ASSERT_TRUE(loadEnded);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(boxes, std::vector<QString>{"Success: Picture " + QString::fromStdString(picture) +
                                          " has been loaded."});
    // The preview pane shows the screen scaled to fit, 5:3, before and after the Load, and
    // the reason for a file that is no picture.
    EXPECT_FALSE(previewAtStart.isEmpty());
    EXPECT_NEAR(previewAtStart.width() * 3, previewAtStart.height() * 5, 5);
    EXPECT_EQ(previewAfterLoad, previewAtStart);
    EXPECT_EQ(reasonForText, "not a picture Glintwell can read");
    EXPECT_EQ(afterDropOnField, "/pictures/dropped one.jpg");
    EXPECT_EQ(afterDropOnWindow, "/pictures/as text.jpg");
    EXPECT_EQ(rawDropped, "/pictures/caf\xE9.jpg");
    EXPECT_EQ(rawNameAfterDrop, "/pictures/caf\xE9.jpg");
    EXPECT_EQ(platform::NewUserSettings()->ReadSourceFile(), picture);
    platform::NewUserSettings()->WriteSourceFile("");
}

// Without a desktop the program says what it needs and what to use instead, and ends with 1:
// with no display named, and with one named that cannot be reached.
TEST(NoDesktopTest, TheProgramSaysItNeedsADesktopAndEndsWithOne) {
    const std::optional<std::string> none;
    const std::map<std::string, std::optional<std::string>> envs[] = {
        {{"DISPLAY", none}, {"WAYLAND_DISPLAY", none}, {"QT_QPA_PLATFORM", none}},
        {{"DISPLAY", ":97"}, {"WAYLAND_DISPLAY", none}, {"QT_QPA_PLATFORM", none}},
    };
    for (const auto& env : envs) {
        ProcessOptions options;
        options.env = env;
        const ProcessResult r = RunProcess(GLINTWELL_WINDOW_PROGRAM, {}, options);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("glintwell needs a graphical desktop session; glintwell-cli does "
                             "the same jobs in a terminal\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("Reinstalling"), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace glintwell::test
