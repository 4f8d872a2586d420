// The window as screen readers see it through Qt's accessibility tree: every control named,
// the field labelled, the preview pane saying what it shows, and a Load's steps announced.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QComboBox>
#include <QGroupBox>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "DialogFixture.h"
#include "SimulatedWriter.h"
#include "UsbTransport.h"

namespace glintwell::test {
namespace {

// One accessibility event as it was raised, with what its object said at that moment.
struct SeenEvent {
    QAccessible::Event type;
    QObject* object;
    QString name;
    int value = -1; // a progress bar's value
};

std::vector<SeenEvent>* g_events = nullptr;

void NoteEvent(QAccessibleEvent* event) {
    if (g_events == nullptr)
        return;
    SeenEvent seen{event->type(), event->object(), {}};
    if (QAccessibleInterface* iface = event->accessibleInterface())
        seen.name = iface->text(QAccessible::Name);
    if (event->type() == QAccessible::ValueChanged)
        seen.value = static_cast<QAccessibleValueChangeEvent*>(event)->value().toInt();
    g_events->push_back(seen);
}

class AccessibilityTest : public DialogFixture {
protected:
    AccessibilityTest() { writerTransport = &transport; }

    void SetUp() override {
        DialogFixture::SetUp();
        g_events = &events;
        previousHandler = QAccessible::installUpdateHandler(NoteEvent);
        QAccessible::setActive(true);
    }

    // Events are raised only where the platform has accessibility (X11, Wayland); the
    // offscreen screen has none, so these run again on Xvfb with the accessibility bus
    // (gui_accessibility_events).
    static bool EventsRaised() {
        // The bridge turns on once it has found the accessibility bus.
        return QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000);
    }
    void TearDown() override {
        DialogFixture::TearDown();
        QAccessible::setActive(false);
        QAccessible::installUpdateHandler(previousHandler);
        g_events = nullptr;
    }

    static QString Name(QObject* object) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
        return iface == nullptr ? QString() : iface->text(QAccessible::Name);
    }

    // What the status line announced (each time it was shown to screen readers again).
    std::vector<QString> Announcements(CQVGlintwellDlg& dlg) const {
        std::vector<QString> said;
        for (const SeenEvent& e : events)
            if (e.type == QAccessible::ObjectShow && e.object == dlg.Status())
                said.push_back(e.name);
        return said;
    }

    QString WaitForPaneName(CQVGlintwellDlg& dlg, const QString& expected) {
        QSignalSpy shown(&dlg, &CQVGlintwellDlg::PreviewShown);
        for (int i = 0; i < 10 && dlg.PreviewPane()->accessibleName() != expected; ++i)
            if (!shown.wait(60000))
                break;
        return dlg.PreviewPane()->accessibleName();
    }

    std::vector<SeenEvent> events;
    QAccessible::UpdateHandler previousHandler = nullptr;
    SimulatedWriter writer{19};
    UsbTransport transport{writer};
};

// Every control the focus can reach has a name a screen reader can say; the fit buttons are
// in a named group; the field is labelled by "Selected JPEG File".
TEST_F(AccessibilityTest, EveryFocusableControlIsNamed) {
    CQVGlintwellDlg& dlg = Open();
    int focusable = 0;
    for (QWidget* child : dlg.findChildren<QWidget*>()) {
        if (!child->isVisibleTo(&dlg) || !(child->focusPolicy() & Qt::TabFocus) ||
            child->focusProxy() != nullptr)
            continue;
        ++focusable;
        EXPECT_FALSE(Name(child).trimmed().isEmpty()) << child->metaObject()->className();
    }
    EXPECT_EQ(focusable, 9);

    const struct {
        QObject* control;
        const char* name;
    } named[] = {
        {dlg.FileName().Edit(), "Selected JPEG File"},
        {dlg.FileName().BrowseButton(), "Browse"},
        {dlg.WholePictureButton(), "Whole picture"},
        {dlg.FillScreenButton(), "Fill the screen"},
        {dlg.LoadButton(), "Load"},
        {dlg.QuitButton(), "Quit"},
        {dlg.MenuButton(), "Menu"},
        {dlg.ProgressBar(), "Writing the picture"},
    };
    for (const auto& row : named)
        EXPECT_EQ(Name(row.control), row.name);
    EXPECT_EQ(dlg.FileName().BrowseButton()->text(), "...");

    // The fit buttons' group.
    QAccessibleInterface* group =
        QAccessible::queryAccessibleInterface(dlg.WholePictureButton())->parent();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), "Picture on the screen");

    // The lists: labelled, and reporting their value.
    for (QComboBox* list : {dlg.MarginColourBox(), dlg.SmoothGradientsBox()}) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
        EXPECT_EQ(iface->text(QAccessible::Value), list->currentText());
        const auto labels = iface->relations(QAccessible::Label);
        ASSERT_EQ(labels.size(), 1);
        EXPECT_FALSE(labels.front().first->text(QAccessible::Name).isEmpty());
    }

    // The field's label reports the field as the one it labels.
    QLabel* label = nullptr;
    for (QLabel* l : dlg.findChildren<QLabel*>())
        if (l->buddy() == dlg.FileName().Edit())
            label = l;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(Name(label), "Selected JPEG File");
    const auto labelled =
        QAccessible::queryAccessibleInterface(label)->relations(QAccessible::Labelled);
    ASSERT_EQ(labelled.size(), 1);
    EXPECT_EQ(labelled.front().first->object(), dlg.FileName().Edit());
}

// The status line is a notification whose name and text say what it said last; a blanked
// line leaves that readable for a screen reader that comes to it a moment later.
TEST_F(AccessibilityTest, TheStatusLineIsANotificationReadAfresh) {
    CQVGlintwellDlg& dlg = Open();
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(dlg.Status());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->role(), QAccessible::Notification);
    QAccessibleTextInterface* text = line->textInterface();
    ASSERT_NE(text, nullptr);
    dlg.ShowStatusText("Converting Picture...");
    dlg.ShowStatusText(" ");
    EXPECT_EQ(dlg.Status()->text(), " ");
    EXPECT_EQ(line->text(QAccessible::Name), "Converting Picture...");
    EXPECT_EQ(text->text(0, text->characterCount()), "Converting Picture...");
    EXPECT_EQ(text->text(11, 99), "Picture...");
}

// The pane says why it shows no picture, and what it shows once it shows one; a change of
// the margins' colour renames it (with an event) and is announced.
TEST_F(AccessibilityTest, ThePreviewSaysWhatItShows) {
    if (QGuiApplication::platformName() == "offscreen" || !EventsRaised())
        GTEST_SKIP() << "no accessibility on this platform";
    CQVGlintwellDlg& dlg = Open();
    dlg.FileName().SetWindowText(folder.filePath("missing.jpg"));
    const QString unreadable = WaitForPaneName(dlg, "Preview: " + dlg.PreviewPane()->text());
    EXPECT_TRUE(unreadable.startsWith("Preview: ")) << unreadable.toStdString();
    EXPECT_GT(unreadable.size(), QString("Preview: ").size() + 3);
    EXPECT_EQ(unreadable, "Preview: " + dlg.PreviewPane()->text());

    dlg.FileName().SetWindowText(QString::fromUtf8(GLINTWELL_TEST_PICTURE));
    EXPECT_EQ(WaitForPaneName(dlg, "Preview: the picture as your writer will show it, whole "
                                   "picture on black margins"),
              "Preview: the picture as your writer will show it, whole picture on black margins");
    EXPECT_FALSE(dlg.PreviewPane()->pixmap().isNull());

    events.clear();
    const int white = dlg.MarginColourBox()->findText("White");
    dlg.MarginColourBox()->setCurrentIndex(white);
    emit dlg.MarginColourBox()->activated(white);
    const QString whiteName =
        "Preview: the picture as your writer will show it, whole picture on white margins";
    EXPECT_EQ(WaitForPaneName(dlg, whiteName), whiteName);
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [&](const SeenEvent& e) {
        return e.type == QAccessible::NameChanged && e.object == dlg.PreviewPane() &&
               e.name == whiteName;
    }));
    const std::vector<QString> said = Announcements(dlg);
    EXPECT_NE(std::find(said.begin(), said.end(), whiteName), said.end());
}

// Each step of a Load is announced as it is shown, the progress bar's value goes in percent,
// and the end is a box; a step's text is spoken before the box.
TEST_F(AccessibilityTest, ALoadAnnouncesEachStepAndItsProgress) {
    if (QGuiApplication::platformName() == "offscreen" || !EventsRaised())
        GTEST_SKIP() << "no accessibility on this platform";
    CQVGlintwellDlg& dlg = Open();
    dlg.FileName().SetWindowText(QString::fromUtf8(GLINTWELL_TEST_PICTURE));
    QSignalSpy finished(&dlg, &CQVGlintwellDlg::LoadFinished);
    events.clear();
    QTest::mouseClick(dlg.LoadButton(), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(120000));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Success");

    const std::vector<QString> said = Announcements(dlg);
    const std::vector<QString> steps{"Reading Picture...", "Converting Picture...",
                                     "Erasing Old Splash Screen...",
                                     "Loading New Splash Screen..."};
    std::vector<QString> stepsSaid;
    for (const QString& s : said)
        if (std::find(steps.begin(), steps.end(), s) != steps.end())
            stepsSaid.push_back(s);
    EXPECT_EQ(stepsSaid, steps);

    std::vector<int> values;
    for (const SeenEvent& e : events)
        if (e.type == QAccessible::ValueChanged && e.object == dlg.ProgressBar())
            values.push_back(e.value);
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), 100);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}

// While the blocks are written, the progress is spoken at most once a second.
TEST_F(AccessibilityTest, ProgressIsSpokenAtMostOnceASecond) {
    if (QGuiApplication::platformName() == "offscreen" || !EventsRaised())
        GTEST_SKIP() << "no accessibility on this platform";
    CQVGlintwellDlg& dlg = Open();
    dlg.ShowStatusText("Loading New Splash Screen...");
    events.clear();
    const int steps[][2] = {{400, 1}, {400, 2}, {400, 3}, {100, 4}, {900, 5}, {100, 6}, {1000, 10}};
    for (const auto& step : steps) {
        clock.SleepFor(std::chrono::milliseconds(step[0]));
        dlg.ShowProgress(static_cast<std::uint32_t>(step[1]), 10);
    }
    EXPECT_EQ(Announcements(dlg),
              (std::vector<QString>{"Writing the picture: 30%", "Writing the picture: 50%",
                                    "Writing the picture: 100%"}));
    EXPECT_EQ(dlg.ProgressBar()->value(), 100);
    dlg.HideProgress();
}

} // namespace
} // namespace glintwell::test
