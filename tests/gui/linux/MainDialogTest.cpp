/*
 * Drives the main window and its About box with simulated keys and clicks, and checks the texts,
 * focus, layout and results that follow. Tests of the main window put what it should find at its
 * start, such as a remembered file name, in place first and then call Open, which hands back a
 * reference to the dialog the fixture holds. Message boxes are gathered in boxes and other modal
 * dialogs go to the handler in other, so neither waits for a user. Layout checks let pending
 * events run before they measure. Loads end through the event loop, so a test that starts one
 * waits on a signal spy.
 */
#include <algorithm>

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "CAboutDlg.h"
#include "CQVGlintwellApp.h"
#include "DialogFixture.h"
#include "SimulatedWriter.h"
#include "UsbTransport.h"

namespace glintwell::test {
namespace {

using MainDialogTest = DialogFixture;

TEST(ApplicationTest, InitInstanceRunsTheMainDialogOnceAndReturnsFalse) {
    int windows = 0;
    // The runner has to be in place before InitInstance is called, because it answers for the
    // dialog that InitInstance runs. Counting the calls shows that exactly one dialog was run.
    const ScopedModalRunner runner([&](QDialog& d) {
        ++windows;
        EXPECT_NE(dynamic_cast<CQVGlintwellDlg*>(&d), nullptr);
        EXPECT_EQ(d.windowTitle(), "Glintwell");
        d.reject(); // Quit
        return d.result();
    });
    CQVGlintwellApp app;
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(QCoreApplication::organizationName(), "Quorvale L.L.C.");
    // The settings test further down relies on this same program name: it is the file name under
    // which the user's settings are stored.
    EXPECT_EQ(QCoreApplication::applicationName().toStdString(), platform::ProgramName());
    EXPECT_FALSE(QApplication::windowIcon().isNull());
}

TEST_F(MainDialogTest, FirstStartShowsAnEmptyFieldABlankStatusAndNoLoad) {
    CQVGlintwellDlg& dlg = Open();
    EXPECT_EQ(dlg.windowTitle(), "Glintwell");
    EXPECT_EQ(dlg.FileName().GetWindowText(), "");
    EXPECT_EQ(dlg.Status()->text(), " ");
    EXPECT_EQ(dlg.Instructions()->text(),
              "\n\nPlease select a JPEG picture to load in to your writer.\n"
              "This picture will be displayed when your writer is powered on.");
    EXPECT_FALSE(dlg.windowIcon().isNull());
    EXPECT_FALSE(dlg.ProgressBar()->isVisible());
    const QList<QLabel*> labels = dlg.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QLabel* l) { return l->text() == "Selected JPEG &File"; }));

    // Load waits for a name: not for an empty field, nor one of blanks (Enter neither).
    EXPECT_FALSE(dlg.LoadButton()->isEnabled());
    // The blanks stay in the field, so the later typing makes the name "  a.jpg". Load is enabled
    // then because something other than blanks is present.
    QTest::keyClicks(dlg.FileName().Edit(), "  ");
    EXPECT_FALSE(dlg.LoadButton()->isEnabled());
    QTest::keyClick(dlg.FileName().Edit(), Qt::Key_Return);
    EXPECT_FALSE(dlg.IsLoadRunning());
    EXPECT_TRUE(boxes.empty());
    QTest::keyClicks(dlg.FileName().Edit(), "a.jpg");
    EXPECT_TRUE(dlg.LoadButton()->isEnabled());
    // Emptying the field from code has to disable Load just as typing enabled it: the button
    // follows the text, whichever way it changes.
    dlg.FileName().SetWindowText("");
    EXPECT_FALSE(dlg.LoadButton()->isEnabled());
}

TEST_F(MainDialogTest, FocusStartsInTheFieldAndTabKeepsTheTemplatesOrder) {
    CQVGlintwellDlg& dlg = Open();
    EXPECT_EQ(dlg.QuitButton()->text(), "&Quit");
    EXPECT_EQ(dlg.LoadButton()->text(), "&Load");
    EXPECT_FALSE(dlg.QuitButton()->isDefault());
    EXPECT_FALSE(dlg.LoadButton()->isDefault());
    EXPECT_EQ(dlg.PreviewPane()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(dlg.FileName().BrowseButton()->text(), "...");
    EXPECT_EQ(dlg.FileName().BrowseButton()->toolTip(), "Browse...");

    // Tab goes the field, its button, the fit (its chosen button), the margins' colour,
    // smooth gradients, Quit, Load (when there is a name to load), the menu button, and
    // round again.
    QLineEdit* edit = dlg.FileName().Edit();
    // Tab skips disabled widgets, and Load is disabled while the field is empty. Without a name
    // here, Load would be missing from the order.
    dlg.FileName().SetWindowText("/pictures/a.jpg");
    EXPECT_EQ(QApplication::focusWidget(), edit);
    std::vector<QWidget*> order{QApplication::focusWidget()};
    // Eight steps after the starting widget give nine entries: the eight stops and then the field
    // again, which proves that the round closes.
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(order, (std::vector<QWidget*>{
                         edit, dlg.FileName().BrowseButton(), dlg.WholePictureButton(),
                         dlg.MarginColourBox(), dlg.SmoothGradientsBox(), dlg.QuitButton(),
                         dlg.LoadButton(), static_cast<QWidget*>(dlg.MenuButton()), edit}));
}

// The window, pane and all, fits a 1,280 x 720 screen (in the screen's own units: what
// 1,920 x 1,080 is at 150 % and 2,560 x 1,440 at 200 %), and nothing in it is cut off.
TEST_F(MainDialogTest, TheWindowFitsA1280By720Screen) {
    StoreSourceFile("/home/someone/Pictures/a rather long folder name/and a long file name.jpg");
    CQVGlintwellDlg& dlg = Open();
    // Lets the pending layout and show events run, so that the sizes measured below are the
    // settled ones.
    QCoreApplication::processEvents();
    const QSize frame = dlg.frameGeometry().size();
    EXPECT_LE(frame.width(), 1280);
    EXPECT_LE(frame.height(), 720 - 48); // a panel may take some of the height
    for (QWidget* child : dlg.findChildren<QWidget*>()) {
        // Hidden children have no place in the layout that matters here, and a child that is a
        // window of its own is not positioned inside the dialog.
        if (!child->isVisible() || child->isWindow())
            continue;
        // A child's own geometry is relative to its direct parent, which may be a nested widget,
        // so its corner is mapped to the dialog before the two are compared.
        const QRect inWindow(child->mapTo(&dlg, QPoint(0, 0)), child->size());
        EXPECT_TRUE(dlg.rect().contains(inWindow)) << child->metaObject()->className();
        // A widget with a fixed narrow width is measured against that width and not its hint: with
        // a hint of 80 and a maximum of 24, 24 is enough. A widget without a hint reports -1 and
        // passes.
        EXPECT_GE(child->width(), std::min(child->minimumSizeHint().width(), child->maximumWidth()))
            << child->metaObject()->className();
    }
    EXPECT_GE(dlg.PreviewPane()->width(), 250);
}

// A status text long enough to wrap gets the room it needs without taking any from the
// instruction text above it, in the default font and in a large one; the window grows.
TEST_F(MainDialogTest, ALongStatusLeavesTheInstructionsWhole) {
    // The font belongs to the whole application, so it is kept here and set back after the loop;
    // otherwise later tests would run with the doubled size.
    const QFont normal = QApplication::font();
    for (const int points : {normal.pointSize(), 2 * normal.pointSize()}) {
        SCOPED_TRACE(points);
        QFont font = normal;
        font.setPointSize(points);
        QApplication::setFont(font);
        CQVGlintwellDlg& dlg = Open();
        QCoreApplication::processEvents();
        const QRect instructionsBefore = dlg.Instructions()->geometry();
        dlg.ShowStatusText("Problem report saved as /home/someone/Documents/a folder with a "
                           "rather long name/and another one below it/glintwell-report.txt");
        QCoreApplication::processEvents();
        QLabel* instructions = dlg.Instructions();
        QLabel* status = dlg.Status();
        EXPECT_GE(instructions->height(), instructions->sizeHint().height());
        EXPECT_EQ(instructions->geometry(), instructionsBefore);
        // For a label that wraps, the height needed depends on the width it was given, so the
        // check asks for the height at the present width.
        EXPECT_GE(status->height(), status->heightForWidth(status->width()));
        // Makes sure the text really takes two lines or more. If it fitted on one, the other
        // checks would pass without testing any wrapping.
        EXPECT_GE(status->heightForWidth(status->width()), 2 * status->fontMetrics().lineSpacing());
        EXPECT_FALSE(instructions->geometry().intersects(status->geometry()));
        // Destroys this round's window before the next font is set. The references taken above are
        // dangling from here on.
        dialog.reset();
    }
    QApplication::setFont(normal);
}

// What the status line said about an earlier name goes when the name changes.
TEST_F(MainDialogTest, TheStatusLineClearsWhenTheNameChanges) {
    CQVGlintwellDlg& dlg = Open();
    dlg.ShowStatusText("Problem report saved as /home/someone/Documents/glintwell-report.txt");
    QTest::keyClicks(dlg.FileName().Edit(), "a");
    EXPECT_EQ(dlg.Status()->text(), " ");
}

TEST_F(MainDialogTest, TheRememberedFileNameComesBack) {
    // The space and the angle brackets check that such characters come back from the settings
    // unchanged.
    StoreSourceFile("/home/someone/Pictures/splash <1>.jpg");
    CQVGlintwellDlg& dlg = Open();
    EXPECT_EQ(dlg.FileName().GetWindowText(), "/home/someone/Pictures/splash <1>.jpg");
}

TEST_F(MainDialogTest, EachProgramFileNameHasItsOwnSettings) {
    // The user's own store, filed under the organisation and this program's file name.
    platform::NewUserSettings()->WriteSourceFile("/pictures/remembered.jpg");
    // The folder carries the organisation name and the file the program name, which is how
    // QSettings lays out its native files on Linux.
    const QString company = TemporaryHome() + "/.config/Quorvale L.L.C./";
    EXPECT_TRUE(QFile::exists(company + QString::fromStdString(platform::ProgramName()) + ".conf"));
    {
        CQVGlintwellDlg::Environment env = Environment();
        env.openSettings = nullptr; // the user's store
        CQVGlintwellDlg& dlg = Open(std::make_unique<CQVGlintwellDlg>(env));
        EXPECT_EQ(dlg.FileName().GetWindowText(), "/pictures/remembered.jpg");
    }
    // A copy of the program under another file name reads its own file, which is empty.
    settingsFile = company + "glintwell-copy.conf";
    CQVGlintwellDlg& copy = Open();
    EXPECT_EQ(copy.FileName().GetWindowText(), "");
    // The user's store outlives the dialogs of this test, so the name written at the start is
    // replaced by an empty one.
    platform::NewUserSettings()->WriteSourceFile("");
}

// Enter in the field, where the focus starts, is the Load command whatever the name (the job
// tells what is wrong with it); the window stays open.
TEST_F(MainDialogTest, EnterInTheFieldLoadsAndTheWindowStays) {
    SimulatedWriter writer(19);
    UsbTransport transport(writer);
    writerTransport = &transport;
    StoreSourceFile("/no/such/file.jpg");
    CQVGlintwellDlg& dlg = Open();
    // The spy is connected before the key is pressed, so the end of the job cannot be missed. It
    // also serves the second Load below, because each wait needs a fresh signal and does not count
    // earlier ones.
    QSignalSpy finished(&dlg, &CQVGlintwellDlg::LoadFinished);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(dlg.IsLoadRunning());
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Unable to open /no/such/file.jpg.\n\nThere is no file of that name.");
    EXPECT_EQ(dlg.focusWidget(), dlg.FileName().Edit()); // the focus stays there

    // A held Enter's repeats start no further Load (nor end the program).
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString("\r"), true);
    QApplication::sendEvent(dlg.FileName().Edit(), &repeat);
    EXPECT_FALSE(dlg.IsLoadRunning());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(boxes.size(), 1u);

    // Enter on the focused Load button loads too.
    dlg.LoadButton()->setFocus();
    QTest::keyClick(dlg.LoadButton(), Qt::Key_Return);
    EXPECT_TRUE(dlg.IsLoadRunning());
    ASSERT_TRUE(finished.wait(120000));
    // The count includes the box of the first Load; the held key in between added none.
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(MainDialogTest, KeysThatEndTheDialog) {
    struct Row {
        const char* what;
        std::function<void(CQVGlintwellDlg&)> act;
    };
    const Row rows[] = {
        {"Enter on the focused Quit button",
         [](CQVGlintwellDlg& d) {
             d.QuitButton()->setFocus();
             QTest::keyClick(d.QuitButton(), Qt::Key_Return);
         }},
        {"Escape", [](CQVGlintwellDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"Escape in the field",
         [](CQVGlintwellDlg& d) { QTest::keyClick(d.FileName().Edit(), Qt::Key_Escape); }},
        {"Quit clicked",
         [](CQVGlintwellDlg& d) { QTest::mouseClick(d.QuitButton(), Qt::LeftButton); }},
        {"window closed", [](CQVGlintwellDlg& d) { d.close(); }},
    };
    // Each row ends its dialog, so each needs a newly opened one.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CQVGlintwellDlg& dlg = Open();
        QSignalSpy rejected(&dlg, &QDialog::rejected);
        row.act(dlg);
        // Exactly one signal is expected: a key handled by both the field and the dialog, for
        // example, would show up here as two.
        EXPECT_EQ(rejected.count(), 1);
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        EXPECT_FALSE(dlg.isVisible());
    }
}

TEST_F(MainDialogTest, TheWindowMenuOpensTheAboutBox) {
    CQVGlintwellDlg& dlg = Open();
    dlg.FileName().SetWindowText("/pictures/a.jpg");
    // The caller owns the menu, and its actions go with it, so it has to live until the last
    // trigger.
    const std::unique_ptr<QMenu> menu = dlg.CreateWindowMenu();
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "&About Glintwell...");
    EXPECT_EQ(actions[1]->text(), "&Put Back Previous Picture...");
    EXPECT_EQ(actions[2]->text(), "Save Problem &Report...");

    struct SeenAbout {
        QString caption, text;
        bool iconShown = false;
        bool okIsDefault = false;
        QWidget* parent = nullptr;
        int result = -1;
    };
    std::vector<SeenAbout> seen;
    // Called in place of the modal run when an action opens a dialog. It holds references to
    // locals of this test, so the actions must be triggered before the test returns.
    other = [&](QDialog& d) {
        auto* about = dynamic_cast<CAboutDlg*>(&d);
        if (about == nullptr)
            return static_cast<int>(QDialog::Rejected);
        // Nothing else shows the box here, and the click below needs a visible button.
        about->show();
        SeenAbout s;
        s.caption = about->windowTitle();
        // A label with a pixmap counts as the icon, and the other label gives the text. With
        // several text labels, the last one found would be kept.
        for (QLabel* label : about->findChildren<QLabel*>()) {
            if (!label->pixmap().isNull())
                s.iconShown = true;
            else
                s.text = label->text();
        }
        const QList<QPushButton*> buttons = about->findChildren<QPushButton*>();
        // With no button, or more than one, ok stays null: nothing is clicked, and the checks on
        // the default button and on the result fail below.
        QPushButton* ok = buttons.size() == 1 ? buttons.front() : nullptr;
        s.okIsDefault = ok != nullptr && ok->isDefault() && ok->text() == "OK";
        s.parent = about->parentWidget();
        if (ok != nullptr)
            QTest::mouseClick(ok, Qt::LeftButton);
        s.result = about->result();
        seen.push_back(s);
        return about->result();
    };
    // The handler runs inside trigger, so the box has been opened, read and closed by the time
    // this returns.
    actions[0]->trigger();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, "About Glintwell");
    EXPECT_EQ(seen[0].text, "Glintwell: \nVersion 2.0");
    EXPECT_TRUE(seen[0].iconShown);
    EXPECT_TRUE(seen[0].okIsDefault);
    EXPECT_EQ(seen[0].parent, &dlg);
    EXPECT_EQ(seen[0].result, QDialog::Accepted);

    // Back in the main dialog, nothing has changed.
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.FileName().GetWindowText(), "/pictures/a.jpg");
}

// The box is shown without a modal run, so it needs no handler. Escape has to give Rejected, where
// the OK button gives Accepted.
TEST_F(MainDialogTest, EscapeClosesTheAboutBox) {
    CAboutDlg about;
    about.show();
    QTest::keyClick(&about, Qt::Key_Escape);
    EXPECT_EQ(about.result(), QDialog::Rejected);
    EXPECT_FALSE(about.isVisible());
}

} // namespace
} // namespace glintwell::test
