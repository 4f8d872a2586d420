#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>

#include "CAboutDlg.h"
#include "CQVGlintwellApp.h"
#include "DialogFixture.h"
#include "DialogIds.h"
#include "DialogItems.h"
#include "SimulatedWriter.h"
#include "UsbTransport.h"

namespace glintwell::test {
namespace {

using MainDialogTest = DialogFixture;

TEST(ApplicationTest, InitInstanceRunsTheMainDialogOnceAndReturnsFalse) {
    int windows = 0;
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
    EXPECT_EQ(QCoreApplication::applicationName().toStdString(), platform::ProgramName());
    EXPECT_FALSE(QApplication::windowIcon().isNull());
}

TEST_F(MainDialogTest, FirstStartShowsAnEmptyFieldAndABlankStatus) {
    CQVGlintwellDlg& dlg = Open();
    EXPECT_EQ(dlg.windowTitle(), "Glintwell");
    EXPECT_EQ(dlg.FileName().GetWindowText(), "");
    EXPECT_EQ(dlg.Status()->text(), " ");
    EXPECT_EQ(dlg.Instructions()->text(),
              "\n\nPlease select a JPEG picture to load in to your writer.\n"
              "This picture will be displayed when your writer is powered on.");
    EXPECT_FALSE(dlg.windowIcon().isNull());
    EXPECT_FALSE(dlg.ProgressBar()->isVisible());
}

TEST_F(MainDialogTest, ControlsSitWhereTheTemplatePutsThemInTabOrder) {
    CQVGlintwellDlg& dlg = Open();
    const DialogUnits& u = dlg.Units();
    // The template's 320 x 200 units, grown to the right for the preview pane only.
    EXPECT_EQ(dlg.size(), u.ToPixels(QSize(520, 200)));
    EXPECT_EQ(dlg.PreviewPane()->geometry(), u.ToPixels(QRect(322, 10, 190, 114)));
    EXPECT_EQ(dlg.PreviewPane()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(dlg.QuitButton()->geometry(), u.ToPixels(QRect(167, 179, 50, 14)));
    EXPECT_EQ(dlg.LoadButton()->geometry(), u.ToPixels(QRect(102, 179, 50, 14)));
    EXPECT_EQ(dlg.Instructions()->geometry(), u.ToPixels(QRect(10, 7, 299, 55)));
    EXPECT_EQ(dlg.Status()->geometry(), u.ToPixels(QRect(7, 122, 306, 19)));
    EXPECT_EQ(dlg.Status()->alignment(), Qt::AlignCenter);
    EXPECT_EQ(dlg.QuitButton()->text(), "Quit");
    EXPECT_EQ(dlg.LoadButton()->text(), "Load");
    EXPECT_FALSE(dlg.QuitButton()->isDefault());
    EXPECT_FALSE(dlg.LoadButton()->isDefault());

    auto* label = qobject_cast<QLabel*>(GetDlgItem(&dlg, IDC_STATIC));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Selected JPEG File");
    EXPECT_EQ(label->geometry(), u.ToPixels(QRect(7, 74, 306, 8)));

    // The field keeps the left part of its rectangle; its browse button takes the right end.
    const QRect field = u.ToPixels(QRect(45, 89, 228, 12));
    QLineEdit* edit = dlg.FileName().GetSafeHwnd();
    QPushButton& browse = dlg.FileName().Button();
    EXPECT_EQ(edit->x(), field.x());
    EXPECT_EQ(browse.x() + browse.width(), field.x() + field.width());
    EXPECT_EQ(browse.y(), field.y());
    EXPECT_EQ(browse.height(), field.height());
    EXPECT_EQ(edit->x() + edit->width(), browse.x() - 1);
    EXPECT_EQ(GetDlgCtrlID(&browse), -1);
    EXPECT_EQ(browse.font(), dlg.font());

    // Focus on Quit; Tab goes Quit, Load, the field, its button.
    QApplication::setActiveWindow(&dlg);
    EXPECT_EQ(dlg.focusWidget(), dlg.QuitButton());
    std::vector<QWidget*> order{dlg.focusWidget()};
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(order, (std::vector<QWidget*>{dlg.QuitButton(), dlg.LoadButton(), edit, &browse,
                                            dlg.QuitButton()}));
}

TEST_F(MainDialogTest, TheRememberedFileNameComesBack) {
    StoreSourceFile("/home/someone/Pictures/splash <1>.jpg");
    CQVGlintwellDlg& dlg = Open();
    EXPECT_EQ(dlg.FileName().GetWindowText(), "/home/someone/Pictures/splash <1>.jpg");
}

TEST_F(MainDialogTest, EachProgramFileNameHasItsOwnSettings) {
    // The user's own store, filed under the organisation and this program's file name.
    platform::NewUserSettings()->WriteSourceFile("/pictures/remembered.jpg");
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
    platform::NewUserSettings()->WriteSourceFile("");
}

// Enter in the field is the Load command, whatever the name (the job tells what is wrong
// with it); the window stays open.
TEST_F(MainDialogTest, EnterInTheFieldLoadsAndTheWindowStays) {
    SimulatedWriter writer(19);
    UsbTransport transport(writer);
    writerTransport = &transport;
    CQVGlintwellDlg& dlg = Open();
    QApplication::setActiveWindow(&dlg);
    dlg.FileName().GetSafeHwnd()->setFocus();
    dlg.FileName().SetWindowText("/no/such/file.jpg");
    QSignalSpy finished(&dlg, &CQVGlintwellDlg::LoadFinished);
    QTest::keyClick(dlg.FileName().GetSafeHwnd(), Qt::Key_Return);
    EXPECT_TRUE(dlg.IsLoadRunning());
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_FALSE(dlg.IsEnded());
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Unable to open /no/such/file.jpg.");
    EXPECT_EQ(dlg.focusWidget(), dlg.FileName().GetSafeHwnd()); // the focus stays there

    // A held Enter's repeats start no further Load (nor end the program).
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString("\r"), true);
    QApplication::sendEvent(dlg.FileName().GetSafeHwnd(), &repeat);
    EXPECT_FALSE(dlg.IsLoadRunning());
    EXPECT_FALSE(dlg.IsEnded());
    EXPECT_EQ(boxes.size(), 1u);

    // Enter on the focused Load button loads too.
    dlg.LoadButton()->setFocus();
    QTest::keyClick(dlg.LoadButton(), Qt::Key_Return);
    EXPECT_TRUE(dlg.IsLoadRunning());
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_FALSE(dlg.IsEnded());
}

TEST_F(MainDialogTest, KeysThatEndTheDialogWithCancel) {
    struct Row {
        const char* what;
        std::function<void(CQVGlintwellDlg&)> act;
    };
    const Row rows[] = {
        {"Enter on the focused Quit button",
         [](CQVGlintwellDlg&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }},
        {"Escape", [](CQVGlintwellDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"Quit clicked",
         [](CQVGlintwellDlg& d) { QTest::mouseClick(d.QuitButton(), Qt::LeftButton); }},
        {"window closed", [](CQVGlintwellDlg& d) { d.close(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CQVGlintwellDlg& dlg = Open();
        QApplication::setActiveWindow(&dlg);
        ASSERT_EQ(QApplication::focusWidget(), dlg.QuitButton());
        row.act(dlg);
        EXPECT_TRUE(dlg.IsEnded());
        EXPECT_EQ(dlg.result(), IDCANCEL);
        EXPECT_FALSE(dlg.isVisible());
    }
}

TEST_F(MainDialogTest, TheWindowMenuOpensTheAboutBox) {
    CQVGlintwellDlg& dlg = Open();
    dlg.FileName().SetWindowText("/pictures/a.jpg");
    const std::unique_ptr<QMenu> menu = dlg.CreateSystemMenu();
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_TRUE(actions[0]->isSeparator());
    EXPECT_EQ(actions[1]->text(), "&About Glintwell...");
    EXPECT_EQ(actions[1]->data().toUInt(), 16u);
    EXPECT_EQ(actions[2]->text(), "&Put Back Previous Picture...");
    EXPECT_EQ(actions[2]->data().toUInt(), 32u);

    struct SeenAbout {
        QString caption, text;
        bool iconShown = false;
        bool okIsDefault = false;
        QWidget* parent = nullptr;
        int result = 0;
    };
    std::vector<SeenAbout> seen;
    other = [&](QDialog& d) {
        auto* about = dynamic_cast<CAboutDlg*>(&d);
        if (about == nullptr)
            return static_cast<int>(QDialog::Rejected);
        SeenAbout s;
        s.caption = about->windowTitle();
        for (QLabel* label : about->findChildren<QLabel*>()) {
            if (!label->pixmap().isNull())
                s.iconShown = true;
            else
                s.text = label->text();
        }
        auto* ok = qobject_cast<QPushButton*>(GetDlgItem(about, IDOK));
        s.okIsDefault = ok != nullptr && ok->isDefault() && ok->text() == "OK";
        s.parent = about->parentWidget();
        if (ok != nullptr)
            QTest::mouseClick(ok, Qt::LeftButton);
        s.result = about->result();
        seen.push_back(s);
        return about->result();
    };
    actions[1]->trigger();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, "About Glintwell");
    EXPECT_EQ(seen[0].text, "Glintwell: \nVersion 2.0");
    EXPECT_TRUE(seen[0].iconShown);
    EXPECT_TRUE(seen[0].okIsDefault);
    EXPECT_EQ(seen[0].parent, &dlg);
    EXPECT_EQ(seen[0].result, IDOK);

    // Back in the main dialog, nothing has changed.
    EXPECT_FALSE(dlg.IsEnded());
    EXPECT_EQ(dlg.FileName().GetWindowText(), "/pictures/a.jpg");

    // Only the command's upper bits count; other commands open nothing.
    dlg.OnSysCommand(IDM_ABOUTBOX | 0x3);
    dlg.OnSysCommand(0xF060);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(MainDialogTest, AboutBoxLayout) {
    CAboutDlg about;
    ASSERT_TRUE(about.Create());
    const DialogUnits& u = about.Units();
    EXPECT_EQ(about.size(), u.ToPixels(QSize(235, 55)));
    auto* ok = qobject_cast<QPushButton*>(GetDlgItem(&about, IDOK));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->geometry(), u.ToPixels(QRect(178, 7, 50, 14)));
    EXPECT_EQ(about.focusWidget(), ok);
    QTest::keyClick(&about, Qt::Key_Escape);
    EXPECT_EQ(about.result(), IDCANCEL);
}

// A dialog whose file-name edit is taken by someone else before its first exchange.
class TakenEditDlg : public CQVGlintwellDlg {
public:
    using CQVGlintwellDlg::CQVGlintwellDlg;

protected:
    bool DoDataExchange(CDataExchange* pDX) override {
        if (!thief.GetSafeHwnd())
            thief.AttachToEdit(GetDlgItem(this, IDC_FILENAME), 99);
        return CQVGlintwellDlg::DoDataExchange(pDX);
    }
    CGetFilenameControl thief;
};

TEST_F(MainDialogTest, AFieldThatCannotBeAttachedEndsTheDialogAfterAnErrorBox) {
    StoreSourceFile("/pictures/a.jpg");
    dialog = std::make_unique<TakenEditDlg>(Environment());
    EXPECT_FALSE(dialog->Create());
    EXPECT_EQ(dialog->result(), -1);
    EXPECT_EQ(dialog->DoModal(), -1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "An unsupported operation was attempted.");
    EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
    // The rest of the initialisation still ran.
    EXPECT_EQ(dialog->Status()->text(), " ");
}

} // namespace
} // namespace glintwell::test
