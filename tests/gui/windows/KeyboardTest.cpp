// The window by the keyboard alone: what Enter does on each control, the access keys, the
// margin list's "Other colour..." chosen only on purpose, and a status line that is never
// stale or cut.

#include <windows.h>

#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "SimulatedWriter.h"
#include "UsbTransport.h"
#include "WindowFixture.h"
#include "resource.h"

namespace glintwell::test {
namespace {

class KeyboardTest : public WindowFixture {
protected:
    // No writer is connected: a Load ends in the connection box.
    KeyboardTest() {
        writer.SetPresent(false);
        writerTransport = &transport;
    }

    void SetUp() override {
        WindowFixture::SetUp();
        CQVGlintwellDlg::ColourDialogHook() = [this](HWND, COLORREF current) {
            coloursOffered.push_back(current);
            return colourAnswer;
        };
    }

    void TearDown() override {
        WindowFixture::TearDown();
        CQVGlintwellDlg::ColourDialogHook() = [](HWND, COLORREF) -> std::optional<COLORREF> {
            return std::nullopt;
        };
    }

    void Focus(HWND control) {
        SendMessageA(Dlg(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
        PumpPending(Dlg());
    }

    // Alt and `key` as the keyboard gives them to the focused control.
    void PressAlt(char key) {
        HWND to = GetFocus() != nullptr ? GetFocus() : Dlg();
        PostMessageA(to, WM_SYSCHAR, static_cast<WPARAM>(key), 1 | (1 << 29));
        PumpPending(Dlg());
    }

    std::string MarginText() const {
        HWND box = Item(IDC_MARGIN);
        const LRESULT index = SendMessageA(box, CB_GETCURSEL, 0, 0);
        char text[128] = {};
        if (index >= 0)
            SendMessageA(box, CB_GETLBTEXT, static_cast<WPARAM>(index),
                         reinterpret_cast<LPARAM>(text));
        return text;
    }

    SimulatedWriter writer{16};
    UsbTransport transport{writer};
    std::optional<COLORREF> colourAnswer;
    std::vector<COLORREF> coloursOffered;
};

// Enter on a push button presses it; anywhere else it does what Enter in the field does:
// Load when Load takes input, nothing otherwise. It never ends the program.
TEST_F(KeyboardTest, EnterLoadsFromEveryControlButAPushButtonAndNeverEndsTheProgram) {
    struct Row {
        const char* what;
        int id; // 0: the file-name field
        bool named;
    };
    const Row rows[] = {
        {"the field", 0, true},
        {"the field, blank", 0, false},
        {"Whole picture", IDC_FIT_WHOLE, true},
        {"Whole picture, blank", IDC_FIT_WHOLE, false},
        {"Fill the screen", IDC_FIT_FILL, true},
        {"Fill the screen, blank", IDC_FIT_FILL, false},
        {"Margins", IDC_MARGIN, true},
        {"Margins, blank", IDC_MARGIN, false},
        {"Smooth gradients", IDC_DITHER, true},
        {"Smooth gradients, blank", IDC_DITHER, false},
        {"Load", IDC_LOAD, true},
    };
    for (const Row& row : rows) {
        CQVGlintwellDlg& dlg = Open();
        dlg.FileName().SetWindowText(row.named ? "C:\\no such folder\\a.jpg" : "");
        boxes.clear();
        HWND control = row.id == 0 ? dlg.FileName().GetSafeHwnd() : Item(row.id);
        Focus(control);
        ASSERT_EQ(GetFocus(), control) << row.what;
        const std::string marginBefore = MarginText();
        PressKey(Dlg(), VK_RETURN);
        ASSERT_TRUE(PumpUntil(Dlg(), [&] { return !dlg.IsLoadRunning(); })) << row.what;
        EXPECT_FALSE(dlg.IsEnded()) << row.what;
        EXPECT_TRUE(IsWindowVisible(Dlg())) << row.what;
        ASSERT_EQ(boxes.size(), row.named ? 1u : 0u) << row.what;
        if (row.named) {
            EXPECT_EQ(boxes[0].caption, "Error") << row.what; // the writer's connection box
        }
        EXPECT_EQ(MarginText(), marginBefore) << row.what;
        EXPECT_TRUE(coloursOffered.empty()) << row.what;
        dialog.reset();
        PumpPending(nullptr);
    }

    // The OK command itself, as Enter gives it where no control takes the key.
    CQVGlintwellDlg& dlg = Open();
    SendMessageA(Dlg(), WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(dlg.IsEnded());
    EXPECT_FALSE(dlg.IsLoadRunning()); // the field is blank
    // Escape and Quit still end it.
    Focus(Item(IDC_FIT_FILL));
    PressKey(Dlg(), VK_ESCAPE);
    EXPECT_TRUE(dlg.IsEnded());
    EXPECT_EQ(dlg.Result(), IDCANCEL);
}

// Arrowing through the closed margin list takes each colour but passes "Other colour..."
// without a dialog; Enter on it, or choosing it from the dropped list, opens the dialog.
TEST_F(KeyboardTest, OtherColourOpensTheDialogOnlyWhenChosen) {
    CQVGlintwellDlg& dlg = Open();
    HWND box = Item(IDC_MARGIN);
    Focus(box);
    ASSERT_EQ(MarginText(), "Black");
    for (const char* expected : {"White", "From the picture's edge", "Other colour..."}) {
        PressKey(Dlg(), VK_DOWN);
        EXPECT_EQ(MarginText(), expected);
    }
    EXPECT_TRUE(coloursOffered.empty());
    EXPECT_FALSE(dlg.IsEnded());
    // Back up from it: the colour passed is taken, still no dialog.
    PressKey(Dlg(), VK_UP);
    EXPECT_EQ(MarginText(), "From the picture's edge");
    PressKey(Dlg(), VK_DOWN);
    EXPECT_TRUE(coloursOffered.empty());

    // Enter on it chooses it.
    colourAnswer = RGB(0x1E, 0x90, 0xFF);
    PressKey(Dlg(), VK_RETURN);
    EXPECT_EQ(coloursOffered.size(), 1u);
    EXPECT_EQ(MarginText(), "#1E90FF");
    EXPECT_FALSE(dlg.IsLoadRunning());
    EXPECT_FALSE(dlg.IsEnded());

    // Left on it without choosing: the list shows the colour in use again.
    PressKey(Dlg(), VK_DOWN);
    EXPECT_EQ(MarginText(), "Other colour...");
    Focus(Item(IDC_FIT_WHOLE));
    EXPECT_EQ(MarginText(), "#1E90FF");
    EXPECT_EQ(coloursOffered.size(), 1u);

    // From the dropped list: arrowing inside it opens nothing, Enter there chooses.
    Focus(box);
    SendMessageA(box, CB_SHOWDROPDOWN, TRUE, 0);
    ASSERT_NE(SendMessageA(box, CB_GETDROPPEDSTATE, 0, 0), 0);
    PressKey(Dlg(), VK_DOWN);
    EXPECT_EQ(coloursOffered.size(), 1u);
    colourAnswer = RGB(0x10, 0x20, 0x30);
    PressKey(Dlg(), VK_RETURN);
    PumpPending(Dlg());
    EXPECT_EQ(SendMessageA(box, CB_GETDROPPEDSTATE, 0, 0), 0);
    EXPECT_EQ(coloursOffered.size(), 2u);
    EXPECT_EQ(MarginText(), "#102030");
    EXPECT_FALSE(dlg.IsLoadRunning());
    EXPECT_FALSE(dlg.IsEnded());
}

// The access key a text gives ('&' before it; "&&" is a plain ampersand), 0 for none.
char AccessKey(const std::string& text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '&' && text[i + 1] == '&')
            ++i;
        else if (text[i] == '&')
            return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
    }
    return 0;
}

// The file dialog as the test saw it, closed with Cancel from a thread timer while its
// modal loop runs.
HWND browsedFrom = nullptr;
std::string browsed;

void CALLBACK CloseFileDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND popup = GetLastActivePopup(browsedFrom);
    if (popup == browsedFrom || popup == nullptr)
        return; // not shown yet
    KillTimer(nullptr, timer);
    browsed = WindowText(popup);
    PostMessageA(popup, WM_COMMAND, IDCANCEL, 0);
}

// Every control the Tab key reaches has an access key, its own or its label's right before
// it (Alt+B for the browse button, which shows "..."), and no two keys are alike in the
// window and its system menu, the system menu's own items (Restore, Move, ...) included.
TEST_F(KeyboardTest, EveryControlHasAnAccessKeyAndNoTwoAreAlike) {
    CQVGlintwellDlg& dlg = Open();
    dlg.FileName().SetWindowText("C:\\a.jpg"); // Load takes the focus too
    std::map<char, std::vector<std::string>> keys;
    keys['b'].push_back("Browse");
    for (HWND c = GetWindow(Dlg(), GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        char cls[32] = {};
        GetClassNameA(c, cls, sizeof cls);
        if (lstrcmpiA(cls, "Static") == 0 && (GetWindowLongA(c, GWL_STYLE) & SS_NOPREFIX))
            continue;
        if (const char key = AccessKey(WindowText(c)))
            keys[key].push_back(WindowText(c));
    }
    HMENU menu = GetSystemMenu(Dlg(), FALSE);
    ASSERT_NE(menu, nullptr);
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char item[128] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), item, sizeof item, MF_BYPOSITION);
        // Wine adds an item of its own, which Windows does not have.
        if (std::string(item) == "&About Wine")
            continue;
        if (const char key = AccessKey(item))
            keys[key].push_back(std::string("system menu: ") + item);
    }
    EXPECT_GE(keys.size(), 14u); // the window's nine and the menu's
    for (const auto& [key, owners] : keys)
        EXPECT_EQ(owners.size(), 1u) << key << ": " << owners.front() << " and " << owners.back();

    HWND first = GetNextDlgTabItem(Dlg(), nullptr, FALSE);
    int reached = 0;
    for (HWND c = first; c != nullptr && reached < 20;) {
        ++reached;
        HWND label = GetWindow(c, GW_HWNDPREV);
        const bool keyed = AccessKey(WindowText(c)) != 0 || c == dlg.FileName().ButtonHwnd() ||
                           (label != nullptr && AccessKey(WindowText(label)) != 0 &&
                            (GetWindowLongA(label, GWL_STYLE) & WS_TABSTOP) == 0);
        EXPECT_TRUE(keyed) << GetDlgCtrlID(c) << " " << WindowText(c);
        c = GetNextDlgTabItem(Dlg(), c, FALSE);
        if (c == first)
            break;
    }
    EXPECT_EQ(reached, 7);

    // The keys do what they say.
    Focus(Item(IDCANCEL));
    PressAlt('f');
    EXPECT_EQ(GetFocus(), dlg.FileName().GetSafeHwnd());
    PressAlt('t');
    EXPECT_EQ(IsDlgButtonChecked(Dlg(), IDC_FIT_FILL), BST_CHECKED);
    PressAlt('w');
    EXPECT_EQ(IsDlgButtonChecked(Dlg(), IDC_FIT_WHOLE), BST_CHECKED);
    PressAlt('g');
    EXPECT_EQ(GetFocus(), Item(IDC_MARGIN));
    PressAlt('o');
    EXPECT_EQ(GetFocus(), Item(IDC_DITHER));
    // The browse button opens the file dialog.
    browsedFrom = Dlg();
    browsed.clear();
    SetTimer(nullptr, 0, 50, CloseFileDialog);
    PressAlt('b');
    EXPECT_EQ(browsed, "Please specify a file");
    EXPECT_EQ(dlg.FileName().GetWindowText(), "C:\\a.jpg");
    EXPECT_FALSE(dlg.IsEnded());
    PressAlt('l');
    EXPECT_TRUE(dlg.IsLoadRunning());
    ASSERT_TRUE(PumpUntil(Dlg(), [&] { return !dlg.IsLoadRunning(); }));
    EXPECT_EQ(boxes.size(), 1u);
    PressAlt('q');
    EXPECT_TRUE(dlg.IsEnded());
}

// "Problem report saved as ..." goes when the user changes the file name; a status text too
// long for one line wraps over the line's height instead of being cut.
TEST_F(KeyboardTest, TheStatusLineIsNeverStaleNorCut) {
    CQVGlintwellDlg& dlg = Open();
    const std::string saved =
        "Problem report saved as C:\\users\\A Stenographer\\Documents\\Court Work 2026\\"
        "glintwell-report.txt";
    dlg.ShowStatusText(saved);
    EXPECT_EQ(WindowText(dlg.Status()), saved);
    RECT line{};
    GetClientRect(dlg.Status(), &line);
    HDC dc = GetDC(dlg.Status());
    HGDIOBJ font =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(dlg.Status(), WM_GETFONT, 0, 0)));
    RECT one{0, 0, 0, 0};
    DrawTextA(dc, saved.c_str(), -1, &one, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
    RECT wrapped{0, 0, line.right, 0};
    DrawTextA(dc, saved.c_str(), -1, &wrapped,
              DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    SelectObject(dc, font);
    ReleaseDC(dlg.Status(), dc);
    ASSERT_GT(one.right, line.right); // too long for one line
    EXPECT_EQ(GetWindowLongA(dlg.Status(), GWL_STYLE) & SS_CENTERIMAGE, 0);
    EXPECT_LE(wrapped.bottom, line.bottom);
    EXPECT_LE(wrapped.right, line.right);

    TypeText(Dlg(), dlg.FileName().GetSafeHwnd(), "C");
    EXPECT_EQ(WindowText(dlg.Status()), " ");
    // A short text is one line again, centred in the line's height.
    EXPECT_EQ(GetWindowLongA(dlg.Status(), GWL_STYLE) & SS_CENTERIMAGE, SS_CENTERIMAGE);
}

} // namespace
} // namespace glintwell::test
