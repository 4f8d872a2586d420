// The window by keyboard alone: what Enter does on each control, and Enter after a name
// typed with the completion list open.

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileSystemModel>
#include <QMenu>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "CDDXFileFileNameDialog.h"
#include "DialogFixture.h"
#include "HomeFolderCompleter.h"
#include "SimulatedWriter.h"
#include "UsbTransport.h"

namespace glintwell::test {
namespace {

class KeyboardTest : public DialogFixture {
protected:
    KeyboardTest() { writerTransport = &transport; }

    void SetUp() override {
        DialogFixture::SetUp();
        other = [this](QDialog& d) {
            if (dynamic_cast<CDDXFileFileNameDialog*>(&d) != nullptr)
                ++fileDialogs;
            return static_cast<int>(QDialog::Rejected);
        };
    }

    SimulatedWriter writer{19};
    UsbTransport transport{writer};
    int fileDialogs = 0;
};

enum class EnterDoes { kLoad, kQuit, kBrowse };

// Enter presses the focused button; on any other control it loads, as in the field, and the
// window stays, even after the focus has passed over Quit (which a dialog would otherwise
// keep as the button Enter presses).
TEST_F(KeyboardTest, EnterOnEachControlPressesItsButtonOrLoads) {
    struct Row {
        const char* what;
        std::function<QWidget*(CQVGlintwellDlg&)> control;
        EnterDoes does;
    };
    const Row rows[] = {
        {"field", [](CQVGlintwellDlg& d) { return d.FileName().Edit(); }, EnterDoes::kLoad},
        {"browse button", [](CQVGlintwellDlg& d) { return d.FileName().BrowseButton(); },
         EnterDoes::kBrowse},
        {"Whole picture", [](CQVGlintwellDlg& d) { return d.WholePictureButton(); },
         EnterDoes::kLoad},
        {"Fill the screen", [](CQVGlintwellDlg& d) { return d.FillScreenButton(); },
         EnterDoes::kLoad},
        {"Margins", [](CQVGlintwellDlg& d) { return d.MarginColourBox(); }, EnterDoes::kLoad},
        {"Smooth gradients", [](CQVGlintwellDlg& d) { return d.SmoothGradientsBox(); },
         EnterDoes::kLoad},
        {"Load", [](CQVGlintwellDlg& d) { return d.LoadButton(); }, EnterDoes::kLoad},
        {"Quit", [](CQVGlintwellDlg& d) { return d.QuitButton(); }, EnterDoes::kQuit},
    };
    for (const Row& row : rows) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            SCOPED_TRACE(std::string(row.what) + (key == Qt::Key_Enter ? " (keypad)" : ""));
            boxes.clear();
            fileDialogs = 0;
            StoreSourceFile("/no/such/file.jpg");
            CQVGlintwellDlg& dlg = Open();
            QSignalSpy rejected(&dlg, &QDialog::rejected);
            QSignalSpy finished(&dlg, &CQVGlintwellDlg::LoadFinished);
            // The focus passes over both buttons first.
            dlg.QuitButton()->setFocus();
            dlg.LoadButton()->setFocus();
            QWidget* control = row.control(dlg);
            control->setFocus();
            ASSERT_EQ(QApplication::focusWidget(), control);
            EXPECT_FALSE(dlg.QuitButton()->isDefault());
            EXPECT_FALSE(dlg.LoadButton()->isDefault());
            QTest::keyClick(control, key,
                            key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            switch (row.does) {
            case EnterDoes::kLoad:
                EXPECT_TRUE(dlg.IsLoadRunning());
                ASSERT_TRUE(finished.wait(120000));
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_EQ(boxes[0].text,
                          "Unable to open /no/such/file.jpg.\n\nThere is no file of that name.");
                EXPECT_TRUE(dlg.isVisible());
                EXPECT_EQ(rejected.count(), 0);
                break;
            case EnterDoes::kBrowse:
                EXPECT_EQ(fileDialogs, 1);
                EXPECT_FALSE(dlg.IsLoadRunning());
                EXPECT_TRUE(dlg.isVisible());
                EXPECT_EQ(rejected.count(), 0);
                break;
            case EnterDoes::kQuit:
                EXPECT_EQ(rejected.count(), 1);
                EXPECT_FALSE(dlg.isVisible());
                EXPECT_TRUE(boxes.empty());
                break;
            }
        }
    }
}

// With nothing to load, Enter off the buttons does nothing at all: no box, no end.
TEST_F(KeyboardTest, EnterWithNothingToLoadDoesNothing) {
    CQVGlintwellDlg& dlg = Open();
    QSignalSpy rejected(&dlg, &QDialog::rejected);
    dlg.QuitButton()->setFocus();
    for (QWidget* control : {static_cast<QWidget*>(dlg.FileName().Edit()),
                             static_cast<QWidget*>(dlg.WholePictureButton()),
                             static_cast<QWidget*>(dlg.FillScreenButton()),
                             static_cast<QWidget*>(dlg.MarginColourBox()),
                             static_cast<QWidget*>(dlg.SmoothGradientsBox())}) {
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Return);
        EXPECT_FALSE(dlg.IsLoadRunning()) << control->metaObject()->className();
    }
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(rejected.count(), 0);
    EXPECT_TRUE(boxes.empty());
}

// A name typed out whole while the completion list shows it loads at the first Enter; a
// highlighted folder is not loaded.
TEST_F(KeyboardTest, TheFirstEnterAfterATypedNameLoads) {
    const QString pictures = folder.filePath("Pictures");
    ASSERT_TRUE(QDir(folder.path()).mkpath("Pictures"));
    for (const char* name : {"photo4000.jpg", "photo4001.jpg"}) {
        QFile file(QDir(pictures).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    CQVGlintwellDlg& dlg = Open();
    QLineEdit* edit = dlg.FileName().Edit();
    QAbstractItemView* list = dlg.FileName().Completer()->popup();
    // The folder read once, as it is by the time a user has typed its name.
    auto* files = dynamic_cast<HomeFolderCompleter*>(dlg.FileName().Completer());
    ASSERT_NE(files, nullptr);
    QSignalSpy loaded(files->Model(), &QFileSystemModel::directoryLoaded);
    files->Model()->fetchMore(files->Model()->index(pictures));
    ASSERT_TRUE(loaded.wait(60000));
    QSignalSpy finished(&dlg, &CQVGlintwellDlg::LoadFinished);

    // Typed as a user types it; the list comes up once the folder has been read.
    const auto typeAndWaitForTheList = [&](const QString& text) {
        edit->clear();
        QTest::keyClicks(edit, text);
        return QTest::qWaitFor([&] { return list->isVisible(); }, 60000);
    };

    const QString typed = QDir(pictures).filePath("photo4000.jpg");
    ASSERT_TRUE(typeAndWaitForTheList(typed));
    // Keys reach the open list first, as the window system hands them to the popup.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(dlg.IsLoadRunning());
    ASSERT_TRUE(finished.wait(120000));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains("photo4000.jpg")) << boxes[0].text.toStdString();
    EXPECT_EQ(edit->text(), typed);

    // A highlighted folder is the list's to take (to go on typing in it): nothing loads.
    ASSERT_TRUE(typeAndWaitForTheList(folder.filePath("Pict")));
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_TRUE(list->currentIndex().isValid());
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(dlg.IsLoadRunning());
    EXPECT_EQ(boxes.size(), 1u);
}

// The window's menu opens with Shift+F10 and the Menu key from every control (the field's own
// edit menu included), and from its visible menu button; it holds the same three items.
TEST_F(KeyboardTest, TheWindowMenuOpensFromEveryControl) {
    CQVGlintwellDlg& dlg = Open();
    dlg.FileName().SetWindowText("/pictures/a.jpg");
    QMenu* menu = dlg.WindowMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(dlg.MenuButton()->menu(), menu);
    QStringList items;
    for (QAction* action : menu->actions())
        items << action->text();
    EXPECT_EQ(items, (QStringList{"&About Glintwell...", "&Put Back Previous Picture...",
                                  "Save Problem &Report..."}));

    int opened = 0;
    const auto openedBy = [&](const std::function<void()>& press) {
        const int before = opened;
        // (The offscreen screen leaves no window active after a menu closes.)
        QApplication::setActiveWindow(&dlg);
        QTimer::singleShot(0, menu, [&] {
            if (QApplication::activePopupWidget() == menu)
                ++opened;
            menu->hide();
        });
        press();
        QCoreApplication::processEvents();
        return opened == before + 1;
    };
    for (QWidget* control :
         {static_cast<QWidget*>(dlg.FileName().Edit()),
          static_cast<QWidget*>(dlg.FileName().BrowseButton()),
          static_cast<QWidget*>(dlg.WholePictureButton()),
          static_cast<QWidget*>(dlg.MarginColourBox()),
          static_cast<QWidget*>(dlg.SmoothGradientsBox()), static_cast<QWidget*>(dlg.QuitButton()),
          static_cast<QWidget*>(dlg.LoadButton()), static_cast<QWidget*>(dlg.MenuButton())}) {
        SCOPED_TRACE(control->metaObject()->className());
        control->setFocus();
        EXPECT_TRUE(openedBy([&] { QTest::keyClick(control, Qt::Key_F10, Qt::ShiftModifier); }));
        control->setFocus();
        EXPECT_TRUE(openedBy([&] { QTest::keyClick(control, Qt::Key_Menu); }));
        // The Menu key as an X11 session hands it on: a context menu asked for by keyboard.
        control->setFocus();
        EXPECT_TRUE(openedBy([&] {
            QContextMenuEvent fromKeyboard(QContextMenuEvent::Keyboard, QPoint(1, 1),
                                           control->mapToGlobal(QPoint(1, 1)));
            QApplication::sendEvent(control, &fromKeyboard);
        }));
    }
    dlg.MenuButton()->setFocus();
    EXPECT_TRUE(openedBy([&] { QTest::keyClick(dlg.MenuButton(), Qt::Key_Return); }));
    EXPECT_TRUE(openedBy([&] { QTest::keyClick(dlg.MenuButton(), Qt::Key_Space); }));
    EXPECT_TRUE(dlg.isVisible());
}

// Each control has an access key, no two alike in the window and its menu, and each takes
// the focus to its control.
TEST_F(KeyboardTest, AccessKeysAreUniqueAndReachTheirControls) {
    CQVGlintwellDlg& dlg = Open();
    dlg.FileName().SetWindowText("/pictures/a.jpg");
    const auto keyOf = [](const QString& text) {
        const int amp = text.indexOf('&');
        return amp < 0 || amp + 1 >= text.size() ? QChar() : text.at(amp + 1).toUpper();
    };
    std::vector<QChar> keys;
    for (QAction* action : dlg.WindowMenu()->actions())
        keys.push_back(keyOf(action->text()));
    const auto labelFor = [&](QWidget* buddy) {
        for (QLabel* l : dlg.findChildren<QLabel*>())
            if (l->buddy() == buddy)
                return l->text();
        return QString();
    };
    struct Row {
        QString text; // where the access key is shown
        QWidget* reaches;
    };
    const Row rows[] = {
        {labelFor(dlg.FileName().Edit()), dlg.FileName().Edit()},
        {dlg.WholePictureButton()->text(), dlg.WholePictureButton()},
        {dlg.FillScreenButton()->text(), dlg.FillScreenButton()},
        {labelFor(dlg.MarginColourBox()), dlg.MarginColourBox()},
        {labelFor(dlg.SmoothGradientsBox()), dlg.SmoothGradientsBox()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        const QChar key = keyOf(row.text);
        ASSERT_FALSE(key.isNull());
        keys.push_back(key);
        dlg.LoadButton()->setFocus();
        QTest::keyClick(&dlg, static_cast<Qt::Key>(key.unicode()), Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), row.reaches);
    }
    // The menu button opens the menu with its key.
    keys.push_back(keyOf(dlg.MenuButton()->text()));
    EXPECT_EQ(dlg.MenuButton()->shortcut(), QKeySequence(Qt::ALT | Qt::Key_U));
    // The buttons' keys press them: Alt+B browse, Alt+L Load, Alt+Q Quit.
    EXPECT_EQ(dlg.FileName().BrowseButton()->shortcut(), QKeySequence(Qt::ALT | Qt::Key_B));
    keys.push_back(QChar('B'));
    keys.push_back(keyOf(dlg.LoadButton()->text()));
    keys.push_back(keyOf(dlg.QuitButton()->text()));
    const struct {
        Qt::Key key;
        QAbstractButton* button;
    } buttons[] = {{Qt::Key_B, dlg.FileName().BrowseButton()},
                   {Qt::Key_L, dlg.LoadButton()},
                   {Qt::Key_Q, dlg.QuitButton()}};
    for (const auto& b : buttons) {
        QSignalSpy pressed(b.button, &QAbstractButton::pressed);
        QApplication::setActiveWindow(&dlg);
        QTest::keyClick(&dlg, b.key, Qt::AltModifier);
        EXPECT_EQ(pressed.count(), 1) << b.button->text().toStdString();
    }

    std::vector<QChar> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end())
        << QString(sorted.data(), static_cast<qsizetype>(sorted.size())).toStdString();
    EXPECT_EQ(keys.size(), 12u);
}

// Arrowing through the closed Margins list passes "Other colour..." without asking for a
// colour; Enter on it, or choosing it from the open list, asks.
class MarginKeysDlg : public CQVGlintwellDlg {
public:
    using CQVGlintwellDlg::CQVGlintwellDlg;
    int asked = 0;

protected:
    std::optional<MarginColour> AskOtherColour(const MarginColour&) override {
        ++asked;
        return std::nullopt;
    }
};

TEST_F(KeyboardTest, OtherColourIsAskedForOnlyWhenChosen) {
    Open(std::make_unique<MarginKeysDlg>(Environment()));
    auto& dlg = static_cast<MarginKeysDlg&>(*dialog);
    QComboBox* margins = dlg.MarginColourBox();
    margins->setFocus();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(margins, Qt::Key_Down);
    EXPECT_EQ(margins->currentText(), "Other colour...");
    EXPECT_EQ(dlg.asked, 0);
    QTest::keyClick(margins, Qt::Key_Up);
    EXPECT_EQ(margins->currentText(), "From the picture's edge"); // taken on the way
    QTest::keyClick(margins, Qt::Key_Down);
    EXPECT_EQ(dlg.asked, 0);
    // Enter on it asks (and, cancelled, the list shows the colour again).
    QTest::keyClick(margins, Qt::Key_Return);
    EXPECT_EQ(dlg.asked, 1);
    EXPECT_EQ(margins->currentText(), "From the picture's edge");
    EXPECT_FALSE(dlg.IsLoadRunning());
    // Passed over and left with Tab: the list shows the colour again.
    QTest::keyClick(margins, Qt::Key_Down);
    QTest::keyClick(margins, Qt::Key_Tab);
    EXPECT_EQ(margins->currentText(), "From the picture's edge");
    EXPECT_EQ(dlg.asked, 1);
    // From the open list (Alt+Down, then Enter on it).
    margins->setFocus();
    QTest::keyClick(margins, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(margins->view()->isVisible());
    margins->view()->setCurrentIndex(margins->model()->index(margins->count() - 1, 0));
    QTest::keyClick(margins->view(), Qt::Key_Return);
    EXPECT_EQ(dlg.asked, 2);
}

} // namespace
} // namespace glintwell::test
