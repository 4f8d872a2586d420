// The window by the keyboard alone: what Enter does on each control, and the margin list's
// "Other colour..." chosen only on purpose.

#include <windows.h>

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
        {"the field", 0, true},          {"the field, blank", 0, false},
        {"Whole picture", IDC_FIT_WHOLE, true}, {"Whole picture, blank", IDC_FIT_WHOLE, false},
        {"Fill the screen", IDC_FIT_FILL, true}, {"Fill the screen, blank", IDC_FIT_FILL, false},
        {"Margins", IDC_MARGIN, true},      {"Margins, blank", IDC_MARGIN, false},
        {"Smooth gradients", IDC_DITHER, true}, {"Smooth gradients, blank", IDC_DITHER, false},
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
        EXPECT_EQ(dlg.IsLoadRunning(), row.named) << row.what;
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

} // namespace
} // namespace glintwell::test
