/*
 * Drives the main window with real window messages and checks it at rest: its texts, size, tab
 * order, keys, system menu, and the file-name field with its browse button. The fixture's Open
 * makes the dialog, the tests act on it through Dlg() and Item(), and message boxes end up in the
 * shared boxes list, where an empty list means that no box was shown. The later tests need no
 * dialog: they check the command-line parser on plain rows, and attach the file-name control to a
 * bare edit whose pixel positions are known in advance. A dialog that has ended is not reused; the
 * loops open a new one for each row.
 */
#include <windows.h>

#include <commctrl.h>

#include <optional>
#include <tuple>

#include "SimulateOption.h"
#include "WindowFixture.h"
#include "resource.h"

namespace glintwell::test {
namespace {

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class MainDialogTest : public WindowFixture {};

TEST_F(MainDialogTest, OpensFromTemplate102WithItsTextsAndFocusInTheField) {
    CQVGlintwellDlg& dlg = Open();
    EXPECT_EQ(WindowText(Dlg()), "Glintwell");
    // WS_EX_APPWINDOW gives the window its own taskbar button while it is visible.
    EXPECT_EQ(GetWindowLongA(Dlg(), GWL_EXSTYLE) & WS_EX_APPWINDOW, WS_EX_APPWINDOW);
    EXPECT_EQ(WindowText(Item(IDCANCEL)), "&Quit");
    EXPECT_EQ(WindowText(Item(IDC_LOAD)), "&Load");
    // The button that loads has its own id, IDC_LOAD, so an IDOK command that the dialog manager
    // sends for Enter has no button behind it.
    EXPECT_EQ(GetDlgItem(Dlg(), IDOK), nullptr);
    EXPECT_EQ(WindowText(dlg.Instructions()),
              "\n\nPlease select a JPEG picture to load in to your writer.\n"
              "This picture will be displayed when your writer is powered on.");
    EXPECT_EQ(WindowText(dlg.Status()), " ");
    // Both bits are masked and compared together, so the line must be centred across and also
    // down.
    EXPECT_EQ(GetWindowLongA(dlg.Status(), GWL_STYLE) & (SS_CENTER | SS_CENTERIMAGE),
              SS_CENTER | SS_CENTERIMAGE);
    EXPECT_EQ(dlg.FileName().GetWindowText(), ""); // first start: nothing remembered
    EXPECT_EQ(GetFocus(), dlg.FileName().GetSafeHwnd());
    // Load waits for a name: not for an empty field, nor one of blanks (Enter neither).
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_LOAD)));
    TypeText(Dlg(), dlg.FileName().GetSafeHwnd(), "  ");
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_LOAD)));
    PressKey(Dlg(), VK_RETURN);
    EXPECT_FALSE(dlg.IsLoadRunning());
    EXPECT_FALSE(dlg.IsEnded());
    EXPECT_TRUE(boxes.empty());
    TypeText(Dlg(), dlg.FileName().GetSafeHwnd(), "a.jpg");
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_LOAD)));
    // Set by the program this time, not typed: the button has to follow both ways of changing the
    // text.
    dlg.FileName().SetWindowText("");
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_LOAD)));
    // WM_GETICON answers 0 for a size that was not set on the window, so both sizes are asked for.
    EXPECT_NE(SendMessageA(Dlg(), WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessageA(Dlg(), WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_EQ(SendMessageA(Dlg(), WM_QUERYDRAGICON, 0, 0), reinterpret_cast<LRESULT>(dlg.Icon()));
    EXPECT_FALSE(IsWindowVisible(dlg.ProgressBar()));
}

// The window, preview pane and fit choice included, stays 520 dialog units wide: on Windows'
// dialog font at 144 DPI (150 %, 2.25 pixels a unit) about 1,170 pixels, within a
// 1,280-pixel-wide screen. (Wine's stand-in font is wider: its pixels prove nothing.) Every
// control lies inside it.
TEST_F(MainDialogTest, TheWindowStays520DialogUnitsWideWithEveryControlInside) {
    Open();
    RECT units{0, 0, 520, 200};
    // Converts with the dialog's own font, so the limit in pixels grows and shrinks with the font
    // and the DPI just as the controls do.
    MapDialogRect(Dlg(), &units);
    RECT client{};
    GetClientRect(Dlg(), &client);
    // A client rectangle starts at 0,0, so right and bottom are its width and height and can be
    // compared with the mapped units directly.
    EXPECT_LE(client.right, units.right);
    EXPECT_LE(client.bottom, units.bottom);
    // Walks the direct children, including those made at run time such as the browse button, not
    // just the ones in the template.
    for (HWND c = GetWindow(Dlg(), GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        const RECT r = RectInParent(c);
        EXPECT_LE(r.right, client.right) << GetDlgCtrlID(c);
        EXPECT_LE(r.bottom, client.bottom) << GetDlgCtrlID(c);
    }
}

TEST_F(MainDialogTest, RemembersTheFileNameFromTheRegistry) {
    // The window runs with UTF-8 as its code page, whatever the system's.
    EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
    // A name an older version stored from a Western code page, and one in any script: the
    // field shows the very characters.
    const std::pair<std::string, std::wstring> names[] = {
        {"C:\\Pictures\\café.jpg", L"C:\\Pictures\\café.jpg"},
        {"C:\\写真\\猫 über.jpg", L"C:\\写真\\猫 über.jpg"},
    };
    for (const auto& [name, wide] : names) {
        // Stored before Open, because the window takes the remembered name while it is being
        // opened.
        StoreSourceFile(name);
        CQVGlintwellDlg& dlg = Open();
        EXPECT_EQ(dlg.FileName().GetWindowText(), name);
        wchar_t shown[64] = {};
        // Read as UTF-16, past any code page: the check before it would also pass if the bytes
        // were merely handed back unchanged, while this one shows they were understood as the
        // right characters.
        GetWindowTextW(dlg.FileName().GetSafeHwnd(), shown, 64);
        EXPECT_EQ(std::wstring(shown), wide);
        // Destroys this window and runs what is left in the message queue, so the next round
        // starts with a new window and the next name.
        dialog.reset();
        PumpPending(nullptr);
    }
}

TEST_F(MainDialogTest, TabOrderIsQuitLoadFieldBrowseButtonFitMarginsSmoothGradients) {
    CQVGlintwellDlg& dlg = Open();
    dlg.FileName().SetWindowText("C:\\a.jpg"); // Load is a tab stop while it is enabled
    const HWND order[] = {Item(IDCANCEL),
                          Item(IDC_LOAD),
                          dlg.FileName().GetSafeHwnd(),
                          dlg.FileName().ButtonHwnd(),
                          Item(IDC_FIT_WHOLE),
                          Item(IDC_MARGIN),
                          Item(IDC_DITHER)};
    // The modulo closes the ring: for i = 6 the successor is order[0], so Tab on the last control
    // leads back to Quit. GetNextDlgTabItem skips disabled controls, which is why the field was
    // filled first.
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(GetNextDlgTabItem(Dlg(), order[i], FALSE), order[(i + 1) % 7]) << i;

    // The Tab key moves the focus the same way, from the field where it starts.
    PressKey(Dlg(), VK_TAB);
    EXPECT_EQ(GetFocus(), dlg.FileName().ButtonHwnd());
    PressKey(Dlg(), VK_TAB);
    EXPECT_EQ(GetFocus(), Item(IDC_FIT_WHOLE));
    PressKey(Dlg(), VK_TAB);
    EXPECT_EQ(GetFocus(), Item(IDC_MARGIN));
    PressKey(Dlg(), VK_TAB);
    EXPECT_EQ(GetFocus(), Item(IDC_DITHER));
    PressKey(Dlg(), VK_TAB);
    EXPECT_EQ(GetFocus(), Item(IDCANCEL));
    PressKey(Dlg(), VK_TAB);
    EXPECT_EQ(GetFocus(), Item(IDC_LOAD));
}

TEST_F(MainDialogTest, KeysEndTheDialogAsTheDialogManagerGivesThem) {
    struct Row {
        const char* what;
        bool focusField;
        UINT key;
        // What the dialog ends with, as EndDialog would return it to a caller.
        INT_PTR result;
    };
    const Row rows[] = {
        {"Enter on Quit", false, VK_RETURN, IDCANCEL},
        {"Escape", false, VK_ESCAPE, IDCANCEL},
        {"Escape in the file-name field", true, VK_ESCAPE, IDCANCEL},
    };
    for (const Row& row : rows) {
        CQVGlintwellDlg& dlg = Open();
        // WM_NEXTDLGCTL, with TRUE marking the first argument as a window handle, moves the
        // default button along with the focus. SetFocus alone would not, and Enter might then not
        // act on Quit.
        if (!row.focusField)
            SendMessageA(Dlg(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDCANCEL)), TRUE);
        if (row.focusField) {
            SendMessageA(Dlg(), WM_NEXTDLGCTL,
                         reinterpret_cast<WPARAM>(dlg.FileName().GetSafeHwnd()), TRUE);
            // Text in the field must not change what Escape does: it ends the dialog and does not
            // just clear or keep the edit.
            TypeText(Dlg(), dlg.FileName().GetSafeHwnd(), "C:\\typed.jpg");
            EXPECT_EQ(dlg.FileName().GetWindowText(), "C:\\typed.jpg") << row.what;
        }
        PressKey(Dlg(), row.key);
        EXPECT_TRUE(dlg.IsEnded()) << row.what;
        EXPECT_EQ(dlg.Result(), row.result) << row.what;
        EXPECT_TRUE(boxes.empty()) << row.what;
    }
}

TEST_F(MainDialogTest, CloseEndsTheDialogLikeQuit) {
    CQVGlintwellDlg& dlg = Open();
    SendMessageA(Dlg(), WM_SYSCOMMAND, SC_CLOSE, 0);
    // The default handling of a dialog's WM_CLOSE posts the IDCANCEL command instead of sending
    // it, so the end may come only after the queue has run.
    EXPECT_TRUE(PumpUntil(Dlg(), [&] { return dlg.IsEnded(); }));
    EXPECT_EQ(dlg.Result(), IDCANCEL);
}

TEST_F(MainDialogTest, SystemMenuItemOpensTheAboutBox) {
    Open();
    HMENU menu = GetSystemMenu(Dlg(), FALSE);
    ASSERT_NE(menu, nullptr);
    const int count = GetMenuItemCount(menu);
    // The program's entries are counted from the end, as Windows puts its own before them. With 11
    // items the separator is at 7, About at 8, Put Back at 9 and the report at 10. Fewer than 4
    // would make count - 4 negative.
    ASSERT_GE(count, 4);
    EXPECT_EQ(GetMenuState(menu, count - 4, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
    EXPECT_EQ(GetMenuItemID(menu, count - 3), static_cast<UINT>(IDM_ABOUTBOX));
    char item[64] = {};
    GetMenuStringA(menu, count - 3, item, sizeof item, MF_BYPOSITION);
    EXPECT_STREQ(item, "&About Glintwell...");
    EXPECT_EQ(GetMenuItemID(menu, count - 2), static_cast<UINT>(IDM_PUTBACK));
    GetMenuStringA(menu, count - 2, item, sizeof item, MF_BYPOSITION);
    EXPECT_STREQ(item, "&Put Back Previous Picture...");
    EXPECT_EQ(GetMenuItemID(menu, count - 1), static_cast<UINT>(IDM_SAVEREPORT));

    std::string caption, text, ok;
    HWND owner = nullptr;
    // Has to be arranged before the command is sent: SendMessageA does not return while the box is
    // open, so the box can only be read and closed from inside its own loop.
    RunInNextModalLoop([&] {
        HWND about = GetLastActivePopup(Dlg());
        // GetLastActivePopup returns the window itself when it has no popup; then there is no box
        // to read.
        if (about == Dlg())
            return;
        caption = WindowText(about);
        owner = GetWindow(about, GW_OWNER);
        ok = WindowText(GetDlgItem(about, IDOK));
        for (HWND c = GetWindow(about, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
            // The version text is found by its style, not by an id. If several children had this
            // bit, the last one would be kept.
            if (GetWindowLongA(c, GWL_STYLE) & SS_NOPREFIX)
                text = WindowText(c);
        }
        // Posted, not sent, so this function finishes before the box handles OK and goes away.
        PostMessageA(about, WM_COMMAND, IDOK, 0);
    });
    SendMessageA(Dlg(), WM_SYSCOMMAND, IDM_ABOUTBOX, 0); // returns when the box has closed
    EXPECT_EQ(caption, "About Glintwell");
    EXPECT_EQ(text, "Glintwell: \nVersion 2.0");
    EXPECT_EQ(ok, "OK");
    EXPECT_EQ(owner, Dlg());
    // The IDOK went to the About box alone; the main window must outlive it.
    EXPECT_FALSE(dialog->IsEnded());
}

TEST_F(MainDialogTest, BrowseButtonTakesTheRightEndOfTheEditRectangle) {
    CQVGlintwellDlg& dlg = Open();
    // The edit in the template, in dialog units: position and size, each mapped as the
    // dialog manager maps them.
    RECT units{45, 89, 228, 12};
    MapDialogRect(Dlg(), &units);
    // Position and size are added only after mapping. Mapping the edges 273 and 101 instead could
    // round to a different pixel.
    const RECT expected{units.left, units.top, units.left + units.right, units.top + units.bottom};
    const HWND button = dlg.FileName().ButtonHwnd();
    ASSERT_NE(button, nullptr);
    const RECT b = RectInParent(button);
    const RECT e = RectInParent(dlg.FileName().GetSafeHwnd());
    EXPECT_EQ(b.right, expected.right);
    EXPECT_EQ(b.top, expected.top);
    EXPECT_EQ(b.bottom, expected.bottom);
    EXPECT_GT(b.right - b.left, 0);
    EXPECT_EQ(e.left, expected.left);
    // The edit gives up the button's width and one more pixel, which stays free as a gap between
    // the two.
    EXPECT_EQ(e.right, b.left - 1);
    EXPECT_EQ(GetDlgCtrlID(button), -1);
    EXPECT_EQ(WindowText(button), "...");
    EXPECT_EQ(SendMessageA(button, WM_GETFONT, 0, 0), SendMessageA(Dlg(), WM_GETFONT, 0, 0));
    EXPECT_EQ(GetWindowLongA(button, GWL_STYLE) & (WS_TABSTOP | WS_GROUP), WS_TABSTOP | WS_GROUP);

    // Its tooltip.
    ASSERT_NE(dlg.FileName().ToolTipHwnd(), nullptr);
    char tip[64] = {};
    TOOLINFOA tool{};
    // The size of the structure without its last, later field. Older common controls refuse the
    // full size, and the text would then stay empty.
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    // The tooltip finds a tool by hwnd and uId together, so both must be what the tool was
    // registered with: here the button's handle twice.
    tool.hwnd = button;
    tool.uId = reinterpret_cast<UINT_PTR>(button);
    tool.lpszText = tip;
    SendMessageA(dlg.FileName().ToolTipHwnd(), TTM_GETTEXTA, sizeof tip,
                 reinterpret_cast<LPARAM>(&tool));
    EXPECT_STREQ(tip, "Browse...");
}

TEST_F(MainDialogTest, BrowseButtonFollowsTheEditsEnabledState) {
    CQVGlintwellDlg& dlg = Open();
    const HWND edit = dlg.FileName().GetSafeHwnd();
    const HWND button = dlg.FileName().ButtonHwnd();
    EXPECT_TRUE(IsWindowEnabled(button));
    // Only the edit is switched. No messages are pumped before the check, so the button must have
    // followed by the time EnableWindow returns.
    EnableWindow(edit, FALSE);
    EXPECT_FALSE(IsWindowEnabled(button));
    EnableWindow(edit, TRUE);
    EXPECT_TRUE(IsWindowEnabled(button));
}

TEST_F(MainDialogTest, AutoCompletionIsSetUpWhenComIsThere) {
    CQVGlintwellDlg& dlg = Open();
    EXPECT_NE(dlg.FileName().AutoComplete(), nullptr);
}

// A dialog whose file-name field is already owned by another control when the dialog binds
// it: the exchange fails.
class TakenFieldDlg : public CQVGlintwellDlg {
public:
    using CQVGlintwellDlg::CQVGlintwellDlg;
    // A member, not a local of the exchange, so it still owns the edit when the base class tries
    // to bind it.
    CGetFilenameControl other;

protected:
    BOOL DoDataExchange() override {
        // Must come before the base call: whoever attaches first keeps the edit, and the base
        // class's own field then fails.
        other.AttachToEdit(GetDlgItem(GetSafeHwnd(), IDC_FILENAME), 7);
        return CQVGlintwellDlg::DoDataExchange();
    }
};

TEST_F(MainDialogTest, FieldThatCannotBeAttachedEndsTheDialogWithMinusOne) {
    CQVGlintwellDlg& dlg = Open(std::make_unique<TakenFieldDlg>(TestEnvironment()));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "An unsupported operation was attempted.");
    // The mask leaves only the icon bits, so the box's buttons play no part in the comparison.
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_TRUE(dlg.IsEnded());
    // The dialog has already ended when Open returns. Minus one tells this failure apart from
    // Quit, which gives IDCANCEL.
    EXPECT_EQ(dlg.Result(), -1);
}

TEST_F(MainDialogTest, SimulatedWriterIsNamedInTheTitle) {
    Environment environment = TestEnvironment();
    // Appended to the title as it is, so the separating space has to be part of the suffix.
    environment.titleSuffix = " (simulated writer)";
    Open(std::make_unique<CQVGlintwellDlg>(environment));
    EXPECT_EQ(WindowText(Dlg()), "Glintwell (simulated writer)");
}

TEST(WindowOptions, NothingASimulatedWriterTypeOrAPicture) {
    struct Row {
        std::vector<std::string_view> args;
        std::optional<std::uint32_t> type;
        std::optional<std::string> picture;
        bool error;
    };
    // 4294967295 is the largest 32-bit value and is accepted; one more must be refused, as it
    // would wrap to 0 if cut to 32 bits. A slash does not start an option, so "/x" counts as a
    // picture, while an unknown name with two dashes is an error.
    const Row rows[] = {
        {{}, std::nullopt, std::nullopt, false},
        {{"--simulate", "19"}, 19u, std::nullopt, false},
        {{"--simulate=4294967295"}, 4294967295u, std::nullopt, false},
        {{"--simulate"}, std::nullopt, std::nullopt, true},
        {{"--simulate", "4294967296"}, std::nullopt, std::nullopt, true},
        {{"--simulate", "-1"}, std::nullopt, std::nullopt, true},
        {{"--simulate", "x"}, std::nullopt, std::nullopt, true},
        {{"--simulate", "1", "--simulate", "1"}, std::nullopt, std::nullopt, true},
        {{"C:\\Pics\\a b.jpg"}, std::nullopt, "C:\\Pics\\a b.jpg", false},
        {{"--simulate", "19", "C:\\a.jpg"}, 19u, "C:\\a.jpg", false},
        {{"C:\\a.jpg", "C:\\b.jpg"}, std::nullopt, std::nullopt, true},
        {{"/x"}, std::nullopt, "/x", false},
        {{"--fast"}, std::nullopt, std::nullopt, true},
    };
    for (const Row& row : rows) {
        const WindowArguments options = ParseWindowArguments(row.args);
        EXPECT_EQ(!options.problem.empty(), row.error) << options.problem;
        // Checked on the error rows as well: a refused command line yields no type and no picture,
        // even where its first part was valid, as in the doubled --simulate 1.
        EXPECT_EQ(options.simulateType, row.type);
        EXPECT_EQ(options.picture, row.picture);
    }
}

// --- The file-name field on a window of its own.

// A field whose text measures are given by the test (nothing: no device context).
class MeasuredControl : public CGetFilenameControl {
public:
    std::optional<std::pair<int, int>> widths; // four spaces, caption

protected:
    std::optional<int> MeasureTextWidth(const std::string& text) const override {
        if (!widths)
            return std::nullopt;
        // Exactly four spaces ask for the padding; any other text is taken to be the caption.
        return text == "    " ? widths->first : widths->second;
    }
};

// An edit with known pixels on a parent that is not shown: it spans 100 to 300 across and 40 to 61
// down, which the expected rectangles below are worked out from. For a child window the menu
// argument carries the control id, here 1004.
struct EditOnWindow {
    explicit EditOnWindow(DWORD editStyle = 0) {
        parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 200, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | editStyle, 100,
                               40, 200, 21, parent, reinterpret_cast<HMENU>(1004),
                               GetModuleHandleA(nullptr), nullptr);
    }
    // Destroying the parent destroys the edit with it.
    ~EditOnWindow() { DestroyWindow(parent); }
    HWND parent = nullptr;
    HWND edit = nullptr;
};

TEST(BrowseButtonGeometry, WidthIsTheCaptionAndFourSpacesOrEightTenthsOfTheHeight) {
    struct Row {
        std::optional<std::pair<int, int>> widths;
        RECT button;
        int editWidth;
    };
    const Row rows[] = {
        {std::make_pair(12, 9), {279, 40, 300, 61}, 178}, // the worked example
        {std::nullopt, {284, 40, 300, 61}, 183},          // no device context: 21 * 8 / 10
    };
    for (const Row& row : rows) {
        EditOnWindow w;
        MeasuredControl control;
        control.widths = row.widths;
        ASSERT_TRUE(DDX_GetFilenameControl(w.parent, 1004, control, 0xFFFFFFFF));
        const RECT b = RectInParent(control.ButtonHwnd());
        // RECT has no comparison of its own; tied together, all four edges are compared at once.
        EXPECT_EQ(std::tie(b.left, b.top, b.right, b.bottom),
                  std::tie(row.button.left, row.button.top, row.button.right, row.button.bottom));
        const RECT e = RectInParent(w.edit);
        EXPECT_EQ(e.right - e.left, row.editWidth);
        EXPECT_EQ(e.left, 100);
        // A second exchange changes nothing.
        ASSERT_TRUE(DDX_GetFilenameControl(w.parent, 1004, control, 0xFFFFFFFF));
        EXPECT_EQ(GetWindow(control.ButtonHwnd(), GW_HWNDNEXT), nullptr); // one button only
    }
}

TEST(BrowseButtonGeometry, DisabledEditGivesADisabledButton) {
    // Disabled from its creation, before the control is attached. No change of state is there to
    // be noticed, so attaching has to read the state itself.
    EditOnWindow w(WS_DISABLED);
    CGetFilenameControl control;
    ASSERT_TRUE(control.AttachToEdit(w.edit, 5));
    EXPECT_FALSE(IsWindowEnabled(control.ButtonHwnd()));
    EnableWindow(w.edit, TRUE);
    EXPECT_TRUE(IsWindowEnabled(control.ButtonHwnd()));
}

TEST(FilenameControl, AttachFailsForNoWindowAndForAnOwnedEdit) {
    CGetFilenameControl control;
    EXPECT_FALSE(control.AttachToEdit(nullptr, 5));
    EditOnWindow w;
    CGetFilenameControl first;
    ASSERT_TRUE(first.AttachToEdit(w.edit, 5));
    // The edit already belongs to first. A second owner is refused even with another button id,
    // which is the failure TakenFieldDlg brings about in the dialog.
    EXPECT_FALSE(control.AttachToEdit(w.edit, 6));
}

TEST(FilenameControl, FileDialogStartsWithTheTextAndAFolderListsEveryFile) {
    const std::pair<const char*, const char*> rows[] = {
        {"C:\\Pictures\\", "C:\\Pictures\\*.*"},
        {"", ""},
        {"C:\\a.jpg", "C:\\a.jpg"},
    };
    for (const auto& [text, initial] : rows)
        EXPECT_EQ(CGetFilenameControl::InitialFileName(text), initial) << text;
}

TEST(FilenameControl, DefaultTextsComeFromTheStringTable) {
    EditOnWindow w;
    CGetFilenameControl control;
    // Set before attaching, because attaching fills in the default texts and must leave one that
    // the caller has already chosen.
    control.m_sDialogTitle = "Own title";
    ASSERT_TRUE(control.AttachToEdit(w.edit, 5));
    EXPECT_EQ(control.m_sOKButtonText, "OK");
    EXPECT_EQ(control.m_sButtonCaption, "...");
    EXPECT_EQ(control.m_sTooltipText, "Browse...");
    EXPECT_EQ(control.m_sDialogTitle, "Own title"); // not replaced
    using Entries = std::vector<std::pair<std::string, std::string>>;
    // Compared as pairs of name and patterns, in order, since the order is the one the file dialog
    // lists them in.
    EXPECT_EQ(CGetFilenameControl::ParseFilter(control.m_sFilter),
              (Entries{{"Pictures (*.jpg *.jpeg *.png)", "*.jpg;*.jpeg;*.jpe;*.jfif;*.png"},
                       {"JPEG Files (*.jpg;*.jpeg;*.jpe;*.jfif)", "*.jpg;*.jpeg;*.jpe;*.jfif"},
                       {"All Files (*.*)", "*.*"}}));
    EXPECT_EQ(control.m_dwDialogFlags, static_cast<DWORD>(OFN_HIDEREADONLY));
}

} // namespace
} // namespace glintwell::test
