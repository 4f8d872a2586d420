// The window as screen readers find it: each control's accessible name through the system's
// accessibility objects, and the events a Load raises, seen by an out-of-context WinEvent
// hook as a screen reader's is.

#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>

#include <string>
#include <utility>
#include <vector>

#include "ProcessText.h"
#include "SimulatedWriter.h"
#include "UsbTransport.h"
#include "WindowFixture.h"
#include "resource.h"

namespace glintwell::test {
namespace {

struct Accessible {
    std::string name;
    std::string value;
    bool found = false;
};

std::string FromBstr(BSTR text) {
    std::string result = text != nullptr ? platform::ProcessTextFromWide(text) : std::string();
    SysFreeString(text);
    return result;
}

// The control's name and value as a screen reader asks for them.
Accessible Read(HWND control) {
    Accessible read;
    IAccessible* object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                          __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&object))) ||
        object == nullptr)
        return read;
    read.found = true;
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR text = nullptr;
    if (object->get_accName(self, &text) == S_OK)
        read.name = FromBstr(text);
    text = nullptr;
    if (object->get_accValue(self, &text) == S_OK)
        read.value = FromBstr(text);
    object->Release();
    return read;
}

// The events seen by the hook: which, and on which window.
std::vector<std::pair<DWORD, HWND>> seenEvents;

void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD,
                      DWORD) {
    if (object == OBJID_CLIENT && child == CHILDID_SELF)
        seenEvents.emplace_back(event, window);
}

class EventHook {
public:
    EventHook() {
        seenEvents.clear();
        hook_ = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_LIVEREGIONCHANGED, nullptr,
                                OnEvent, GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    }
    ~EventHook() {
        if (hook_ != nullptr)
            UnhookWinEvent(hook_);
    }
    EventHook(const EventHook&) = delete;
    EventHook& operator=(const EventHook&) = delete;
    bool Hooked() const { return hook_ != nullptr; }

    static int Count(DWORD event, HWND window) {
        int count = 0;
        for (const auto& [seen, on] : seenEvents)
            count += seen == event && on == window;
        return count;
    }

private:
    HWINEVENTHOOK hook_ = nullptr;
};

// The main dialog whose clock moves on by 300 ms with each block written, noting each status
// text that changed the line.
class TimedDlg : public CQVGlintwellDlg {
public:
    TimedDlg(Environment environment, FakeClock& clock)
        : CQVGlintwellDlg(std::move(environment)), clock_(clock) {}

    void ShowStatusText(const std::string& text) override {
        if (WindowText(Status()) != text)
            statusTexts.push_back(text);
        CQVGlintwellDlg::ShowStatusText(text);
    }
    void ShowProgress(std::uint32_t written, std::uint32_t total) override {
        clock_.SleepFor(std::chrono::milliseconds(300));
        ++progressSteps;
        CQVGlintwellDlg::ShowProgress(written, total);
    }

    std::vector<std::string> statusTexts; // each text that changed the line
    int progressSteps = 0;

private:
    FakeClock& clock_;
};

class AccessibilityTest : public WindowFixture {
protected:
    const std::string picture = GLINTWELL_TEST_PICTURE;
};

TEST_F(AccessibilityTest, EveryControlIsNamedForScreenReaders) {
    CQVGlintwellDlg& dlg = Open();
    struct Row {
        HWND control;
        const char* name;
        const char* value; // nullptr: not checked
    };
    const Row rows[] = {
        {Item(IDCANCEL), "Quit", nullptr},
        {Item(IDC_LOAD), "Load", nullptr},
        {dlg.FileName().GetSafeHwnd(), "Selected JPEG File", nullptr},
        {dlg.FileName().ButtonHwnd(), "Browse", nullptr},
        {Item(IDC_FIT_GROUP), "Picture on the screen", nullptr},
        {Item(IDC_FIT_WHOLE), "Whole picture", nullptr},
        {Item(IDC_FIT_FILL), "Fill the screen", nullptr},
        {Item(IDC_MARGIN), "Margins", "Black"},
        {Item(IDC_DITHER), "Smooth gradients", "Off"},
        {dlg.ProgressBar(), "Writing the picture", "0%"},
    };
    for (const Row& row : rows) {
        const Accessible read = Read(row.control);
        ASSERT_TRUE(read.found) << row.name;
        EXPECT_EQ(read.name, row.name);
        if (row.value != nullptr) {
            EXPECT_EQ(read.value, row.value) << row.name;
        }
    }
    // Every control the Tab key reaches has a name.
    dlg.FileName().SetWindowText("C:\\a.jpg"); // Load takes the focus too
    HWND first = GetNextDlgTabItem(Dlg(), nullptr, FALSE);
    int reached = 0;
    for (HWND c = first; c != nullptr && reached < 20;) {
        EXPECT_FALSE(Read(c).name.empty()) << GetDlgCtrlID(c);
        ++reached;
        c = GetNextDlgTabItem(Dlg(), c, FALSE);
        if (c == first)
            break;
    }
    EXPECT_EQ(reached, 7);
    // The fit buttons lie inside their named group.
    const RECT group = RectInParent(Item(IDC_FIT_GROUP));
    for (const int id : {IDC_FIT_WHOLE, IDC_FIT_FILL}) {
        const RECT r = RectInParent(Item(id));
        EXPECT_TRUE(r.left >= group.left && r.right <= group.right && r.top >= group.top &&
                    r.bottom <= group.bottom)
            << id;
    }
    // The margin list's value follows the choice.
    SendMessageA(Item(IDC_MARGIN), CB_SETCURSEL, 1, 0);
    EXPECT_EQ(Read(Item(IDC_MARGIN)).value, "White");
}

// The preview pane says what it shows, or why it shows no picture, and screen readers hear
// when that changes.
TEST_F(AccessibilityTest, ThePreviewSaysWhatItShowsAndWhenItChanges) {
    CQVGlintwellDlg& dlg = Open();
    EventHook hook;
    ASSERT_TRUE(hook.Hooked());
    dlg.FileName().SetWindowText(picture);
    ASSERT_TRUE(PumpUntil(Dlg(), [&] { return dlg.PreviewSize().cx > 0; }));
    PumpPending(Dlg());
    EXPECT_EQ(Read(dlg.PreviewPane()).name,
              "Preview: the picture as your writer will show it, whole picture on black margins");
    EXPECT_GE(EventHook::Count(EVENT_OBJECT_NAMECHANGE, dlg.PreviewPane()), 1);

    SendMessageA(Item(IDC_FIT_FILL), BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpUntil(Dlg(), [&] {
        return Read(dlg.PreviewPane()).name ==
               "Preview: the picture as your writer will show it, filling the screen";
    }));

    const std::string notes = folder.File("notes.jpg");
    ASSERT_TRUE(WriteFileText(notes, "plain text"));
    seenEvents.clear();
    dlg.FileName().SetWindowText(notes);
    ASSERT_TRUE(PumpUntil(
        Dlg(), [&] { return dlg.PreviewReason() == "not a picture Glintwell can read"; }));
    PumpPending(Dlg());
    EXPECT_EQ(Read(dlg.PreviewPane()).name,
              "Preview: no picture, not a picture Glintwell can read");
    EXPECT_GE(EventHook::Count(EVENT_OBJECT_NAMECHANGE, dlg.PreviewPane()), 1);
    EXPECT_EQ(EventHook::Count(EVENT_OBJECT_LIVEREGIONCHANGED, dlg.PreviewPane()), 0);
}

// A Load on a simulated type-19 writer: each step of the status line, and its clearing at
// the end, raises a name change and a live-region change; the progress bar's value is
// announced when it appears and then at most once a second.
TEST_F(AccessibilityTest, ALoadIsHeardStepByStep) {
    SimulatedWriter writer{19};
    UsbTransport transport{writer};
    writerTransport = &transport;
    Environment environment = TestEnvironment();
    environment.simulatedWriter = 19;
    auto made = std::make_unique<TimedDlg>(environment, clock);
    TimedDlg& dlg = *made;
    Open(std::move(made));
    dlg.FileName().SetWindowText(picture);
    PumpUntil(Dlg(), [&] { return dlg.PreviewSize().cx > 0; });
    EventHook hook;
    ASSERT_TRUE(hook.Hooked());
    dlg.statusTexts.clear();
    SendMessageA(Item(IDC_LOAD), BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpUntil(Dlg(), [&] { return !dlg.IsLoadRunning(); }));
    PumpPending(Dlg());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Success");

    const int statusChanges = static_cast<int>(dlg.statusTexts.size());
    EXPECT_EQ(dlg.statusTexts,
              (std::vector<std::string>{"Reading Picture...", "Converting Picture...",
                                        "Erasing Old Splash Screen...",
                                        "Loading New Splash Screen...", " "}));
    // The hook hears of the events as its thread takes its messages.
    PumpUntil(
        Dlg(),
        [&] {
            return EventHook::Count(EVENT_OBJECT_LIVEREGIONCHANGED, dlg.Status()) >= statusChanges;
        },
        40);
    EXPECT_EQ(EventHook::Count(EVENT_OBJECT_NAMECHANGE, dlg.Status()), statusChanges);
    EXPECT_EQ(EventHook::Count(EVENT_OBJECT_LIVEREGIONCHANGED, dlg.Status()), statusChanges);
    // 300 ms a block: the first step, then every fourth (1.2 s after the one before).
    ASSERT_GT(dlg.progressSteps, 4);
    EXPECT_EQ(EventHook::Count(EVENT_OBJECT_VALUECHANGE, dlg.ProgressBar()),
              (dlg.progressSteps + 3) / 4);
    EXPECT_LE(EventHook::Count(EVENT_OBJECT_VALUECHANGE, dlg.ProgressBar()),
              1 + dlg.progressSteps * 300 / 1000);
}

} // namespace
} // namespace glintwell::test
