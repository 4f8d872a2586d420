// The window's fit and margin colour choice, the recording a Load leaves and the problem
// report saved from the system menu.

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ExpectedSplash.h"
#include "ProcessText.h"
#include "SimulatedWriter.h"
#include "SplashCapability.h"
#include "UsbTransport.h"
#include "UserRecordings.h"
#include "UserSettings.h"
#include "WindowFixture.h"
#include "resource.h"

namespace glintwell::test {
namespace {

// The problem report's preview as the test saw it, and how the test answers it: read and
// answered from a thread timer while the preview's modal loop runs.
struct ShownPreview {
    std::wstring text;
    bool readOnly = false;
};
// Global because a timer callback gets no pointer to the fixture. It outlives a test, so the test
// that uses it clears it first and then indexes it by preview, the first at 0.
std::vector<ShownPreview> shownPreviews;
// The command id posted to the preview: IDOK goes on to the save dialog, IDCANCEL stops there. Set
// it before the timer starts.
int previewAnswer = IDCANCEL;

// Ticks repeat until the preview is found, and that tick does all the work: it stops the timer,
// copies the text and style while the window still exists, and only then posts the answer that
// closes it.
void CALLBACK AnswerPreview(HWND, UINT, UINT_PTR timer, DWORD) {
    // "#32770" is the window class Windows gives its dialogs; together with the title it picks out
    // the preview. The title here has to match the preview's caption exactly.
    HWND preview = FindWindowW(L"#32770", L"Save Problem Report");
    if (preview == nullptr)
        return; // not shown yet
    // A timer made without a window is known only by the id SetTimer made up, which arrives here
    // as `timer`. Stopping it before the rest keeps a later tick from answering twice.
    KillTimer(nullptr, timer);
    HWND edit = GetDlgItem(preview, IDC_REPORT_TEXT);
    ShownPreview shown;
    // The length leaves out the terminating null, so one more character is reserved for it. For a
    // text of 5 characters the buffer holds 6, GetWindowTextW returns 5, and the second resize
    // cuts the null off again.
    shown.text.resize(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1);
    shown.text.resize(static_cast<std::size_t>(
        GetWindowTextW(edit, shown.text.data(), static_cast<int>(shown.text.size()))));
    shown.readOnly = (GetWindowLongW(edit, GWL_STYLE) & ES_READONLY) != 0;
    shownPreviews.push_back(std::move(shown));
    // Posted, not sent, so this callback returns before the dialog handles the command. The high
    // word of 0 is BN_CLICKED, which makes it look like a click on that button.
    PostMessageW(preview, WM_COMMAND, static_cast<WPARAM>(previewAnswer), 0);
}

// Runs the window against a simulated writer, with the colour and save dialogs replaced by hooks.
// A test sets colourAnswer or fileAnswer beforehand and afterwards reads from coloursOffered and
// filesOffered what the window asked.
class FitChoiceWindowTest : public WindowFixture {
protected:
    // The body runs once the members are built, so the pointer leads to a finished transport, and
    // it is in place before a test calls Open.
    FitChoiceWindowTest() { writerTransport = &transport; }

    void SetUp() override {
        WindowFixture::SetUp();
        // The hook is reached through the class, not through a window, so it also serves a window
        // opened later in the same test. It captures this fixture, which is why TearDown has to
        // replace it.
        CQVGlintwellDlg::ColourDialogHook() = [this](HWND, COLORREF current) {
            coloursOffered.push_back(current);
            return colourAnswer;
        };
        CQVGlintwellDlg::SaveDialogHook() = [this](HWND, const std::string& suggested) {
            filesOffered.push_back(suggested);
            return fileAnswer;
        };
    }

    void TearDown() override {
        WindowFixture::TearDown();
        // The replacements capture nothing and answer as a cancelled dialog. Without them the
        // hooks would keep pointing to a fixture that is destroyed after TearDown.
        CQVGlintwellDlg::ColourDialogHook() = [](HWND, COLORREF) -> std::optional<COLORREF> {
            return std::nullopt;
        };
        CQVGlintwellDlg::SaveDialogHook() = [](HWND, const std::string&) {
            return std::optional<std::string>();
        };
    }

    std::string MarginText() const {
        HWND box = Item(IDC_MARGIN);
        // CB_GETCURSEL gives -1 when nothing is selected; the buffer then stays zeroed and the
        // result is an empty string.
        const LRESULT index = SendMessageA(box, CB_GETCURSEL, 0, 0);
        char text[128] = {};
        if (index >= 0)
            SendMessageA(box, CB_GETLBTEXT, static_cast<WPARAM>(index),
                         reinterpret_cast<LPARAM>(text));
        return text;
    }

    // Chooses the colour box's item `text` as the user does.
    void ChooseMargin(const std::string& text) {
        HWND box = Item(IDC_MARGIN);
        // A start index of -1 searches from the top of the list, and only a whole item matches,
        // without regard to case.
        const LRESULT index = SendMessageA(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(text.c_str()));
        ASSERT_GE(index, 0) << text;
        if (text == "Other colour...") {
            // Chosen from the dropped list with Enter (passing it in the closed list opens
            // nothing).
            SendMessageA(box, CB_SHOWDROPDOWN, TRUE, 0);
            SendMessageA(box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
            PressKey(Dlg(), VK_RETURN, box);
            PumpPending(Dlg());
            return;
        }
        // CB_SETCURSEL moves the selection without notifying the parent, so the CBN_SELCHANGE a
        // user's choice would cause is sent by hand.
        SendMessageA(box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageA(Dlg(), WM_COMMAND, MAKEWPARAM(IDC_MARGIN, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(box));
    }

    // The pane's pixels once they have changed after `change`.
    std::vector<std::uint8_t> PreviewAfter(const std::function<void()>& change) {
        // Taken before the change, as the pane may be redrawn only while messages are pumped. An
        // empty buffer does not count as a change, and a change that leaves every pixel alike
        // fails the wait, so pass only changes that must show.
        const std::vector<std::uint8_t> before = dialog->PreviewPixels();
        change();
        EXPECT_TRUE(PumpUntil(Dlg(), [&] {
            return !dialog->PreviewPixels().empty() && dialog->PreviewPixels() != before;
        }));
        return dialog->PreviewPixels();
    }

    // The blue, green and red of the pane's pixel at (x, y).
    COLORREF PixelAt(const std::vector<std::uint8_t>& pixels, LONG x, LONG y) const {
        // Four bytes a pixel, rows without padding. In a pane 100 wide, (3, 2) starts at (2 * 100
        // + 3) * 4 = 812, with blue at 812, green at 813 and red at 814. A point past the end
        // gives 0xFFFFFFFF, which RGB() never produces, so it cannot match an expected colour.
        const std::size_t at = (static_cast<std::size_t>(y) * dialog->PreviewSize().cx + x) * 4;
        return at + 2 < pixels.size() ? RGB(pixels[at + 2], pixels[at + 1], pixels[at])
                                      : 0xFFFFFFFF;
    }

    // Reads through a settings object of its own, so it shows what was stored rather than what the
    // window holds.
    FitChoice StoredChoice() const { return platform::NewUserSettings()->ReadFitChoice(); }

    // Members are built in the order declared, so this path must stay above pictureBytes, which
    // reads it.
    const std::string picture = GLINTWELL_TEST_PICTURE; // 83 x 61: margins left and right
    // Read before any window opens: the window reads the picture without sharing it, and it
    // may still be reading it for the preview when a Load has ended.
    const std::vector<std::uint8_t> pictureBytes = ReadFileBytes(picture);
    // Must stay above transport, which is built on it and therefore has to be destroyed before it.
    SimulatedWriter writer{16};
    UsbTransport transport{writer};
    // Empty means the user cancelled, which is also the answer when a test sets nothing.
    std::optional<COLORREF> colourAnswer;
    std::vector<COLORREF> coloursOffered;
    std::optional<std::string> fileAnswer;
    std::vector<std::string> filesOffered;
};

TEST_F(FitChoiceWindowTest, ChoicesChangeThePreviewAreRememberedAndLoadedAsShown) {
    Open();
    EXPECT_EQ(IsDlgButtonChecked(Dlg(), IDC_FIT_WHOLE), BST_CHECKED);
    EXPECT_EQ(MarginText(), "Black");
    EXPECT_EQ(SendMessageA(Item(IDC_MARGIN), CB_GETCOUNT, 0, 0), 4);
    // Below the pane, inside the window.
    RECT client{};
    GetClientRect(Dlg(), &client);
    EXPECT_LE(RectInParent(Item(IDC_MARGIN)).right, client.right);
    EXPECT_GE(RectInParent(Item(IDC_FIT_WHOLE)).top, RectInParent(dialog->PreviewPane()).bottom);

    const auto fitBlack = PreviewAfter([&] { dialog->FileName().SetWindowText(picture); });
    // At half height, x = 0 lies in the left margin and the pane's centre lies in the picture, so
    // these two points tell margin and picture apart.
    const LONG middle = dialog->PreviewSize().cy / 2;
    const auto fitWhite = PreviewAfter([&] { ChooseMargin("White"); });
    EXPECT_EQ(PixelAt(fitBlack, 0, middle), RGB(0, 0, 0));
    EXPECT_EQ(PixelAt(fitWhite, 0, middle), RGB(255, 255, 255));
    // A margin colour must not touch the picture itself.
    EXPECT_EQ(PixelAt(fitWhite, dialog->PreviewSize().cx / 2, middle),
              PixelAt(fitBlack, dialog->PreviewSize().cx / 2, middle));
    EXPECT_EQ(StoredChoice().margin.red, 255);

    const auto fill = PreviewAfter([&] { SendMessageA(Item(IDC_FIT_FILL), BM_CLICK, 0, 0); });
    // Filling leaves no margin, so the left edge now shows the picture instead of White.
    EXPECT_NE(PixelAt(fill, 0, middle), RGB(255, 255, 255));
    EXPECT_EQ(StoredChoice().mode, FitMode::kFill);

    // Other colour...: cancelled, the colour stays; picked, it is taken and offered by value.
    colourAnswer = std::nullopt;
    ChooseMargin("Other colour...");
    // One entry proves that the dialog was asked for once, and that it was offered the colour in
    // use.
    EXPECT_EQ(coloursOffered, std::vector<COLORREF>{RGB(255, 255, 255)});
    EXPECT_EQ(MarginText(), "White");
    colourAnswer = RGB(0x1E, 0x90, 0xFF);
    ChooseMargin("Other colour...");
    EXPECT_EQ(MarginText(), "#1E90FF");
    EXPECT_EQ(MarginColourText(StoredChoice().margin), "#1E90FF");

    // A new window starts with the remembered choice.
    dialog.reset();
    // The old window is gone, so whatever it left in the queue is handled before the next one
    // opens.
    PumpPending(nullptr);
    Open();
    EXPECT_EQ(IsDlgButtonChecked(Dlg(), IDC_FIT_FILL), BST_CHECKED);
    EXPECT_EQ(MarginText(), "#1E90FF");

    // The choice goes off while a Load runs, and the Load writes the previewed picture.
    ChooseMargin("From the picture's edge");
    dialog->FileName().SetWindowText(picture);
    SendMessageA(Item(IDC_LOAD), BM_CLICK, 0, 0);
    // The click returns while the Load is still running, so the disabled controls can be checked
    // before messages are pumped again.
    ASSERT_TRUE(dialog->IsLoadRunning());
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_FIT_FILL)));
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_MARGIN)));
    ASSERT_TRUE(PumpUntil(Dlg(), [&] { return !dialog->IsLoadRunning(); }));
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_MARGIN)));
    FitChoice choice;
    choice.mode = FitMode::kFill;
    choice.margin.from_edge = true;
    const std::vector<std::uint8_t> expected =
        ExpectedSplash(pictureBytes, kPixelFormat18Bit, choice);
    EXPECT_EQ(writer.ReadMemory(kFixedSplashAddress, expected.size()), expected);
}

// "Smooth gradients" is offered below the margins, inside the window, previewed at once,
// remembered, and a Load writes the dithered picture the preview showed.
TEST_F(FitChoiceWindowTest, SmoothGradientsArePreviewedRememberedAndLoaded) {
    Open();
    HWND box = Item(IDC_DITHER);
    // Looks the control up by id on each call, because the test opens a second window and `box`
    // belongs to the first.
    const auto selected = [&] {
        const LRESULT index = SendMessageA(Item(IDC_DITHER), CB_GETCURSEL, 0, 0);
        char text[128] = {};
        if (index >= 0)
            SendMessageA(Item(IDC_DITHER), CB_GETLBTEXT, static_cast<WPARAM>(index),
                         reinterpret_cast<LPARAM>(text));
        return std::string(text);
    };
    std::vector<std::string> items;
    for (LRESULT i = 0; i < SendMessageA(box, CB_GETCOUNT, 0, 0); ++i) {
        char text[128] = {};
        SendMessageA(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        items.emplace_back(text);
    }
    EXPECT_EQ(items, (std::vector<std::string>{"Off", "Ordered pattern", "Error diffusion"}));
    EXPECT_EQ(selected(), "Off");
    RECT client{};
    GetClientRect(Dlg(), &client);
    EXPECT_LE(RectInParent(box).right, client.right);
    EXPECT_GE(RectInParent(box).top, RectInParent(Item(IDC_MARGIN)).bottom);
    const auto choose = [&](const std::string& text) {
        HWND b = Item(IDC_DITHER);
        const LRESULT index = SendMessageA(b, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(text.c_str()));
        ASSERT_GE(index, 0) << text;
        SendMessageA(b, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageA(Dlg(), WM_COMMAND, MAKEWPARAM(IDC_DITHER, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(b));
    };

    const auto off = PreviewAfter([&] { dialog->FileName().SetWindowText(picture); });
    const auto ordered = PreviewAfter([&] { choose("Ordered pattern"); });
    EXPECT_EQ(StoredChoice().dither, DitherMode::kOrdered);
    // The margins stay as they were.
    const LONG middle = dialog->PreviewSize().cy / 2;
    // Without a choice the margins are solid black, and dithering must not scatter other pixels
    // into them.
    EXPECT_EQ(PixelAt(ordered, 0, middle), PixelAt(off, 0, middle));
    PreviewAfter([&] { choose("Error diffusion"); });
    EXPECT_EQ(StoredChoice().dither, DitherMode::kDiffuse);

    dialog.reset();
    PumpPending(nullptr);
    Open();
    EXPECT_EQ(selected(), "Error diffusion");
    dialog->FileName().SetWindowText(picture);
    SendMessageA(Item(IDC_LOAD), BM_CLICK, 0, 0);
    ASSERT_TRUE(dialog->IsLoadRunning());
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_DITHER)));
    ASSERT_TRUE(PumpUntil(Dlg(), [&] { return !dialog->IsLoadRunning(); }));
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_DITHER)));
    FitChoice choice;
    // The other fields keep their defaults, as this test changes neither fit nor margin.
    choice.dither = DitherMode::kDiffuse;
    const std::vector<std::uint8_t> expected =
        ExpectedSplash(pictureBytes, kPixelFormat18Bit, choice);
    EXPECT_EQ(writer.ReadMemory(kFixedSplashAddress, expected.size()), expected);
    // Guards the comparison above: if dithering made no difference to this picture, a Load that
    // ignored the choice would pass too.
    EXPECT_NE(expected, ExpectedSplash(pictureBytes, kPixelFormat18Bit));
}

TEST_F(FitChoiceWindowTest, ALoadIsRecordedAndTheProblemReportIsSavedFromTheSystemMenu) {
    // Listed before the Load, so that a recording left by an earlier run is not taken for this
    // one's. The newest is expected last in the list.
    const std::vector<std::string> before = platform::Recordings(platform::RecordingsFolder());
    Open();
    dialog->FileName().SetWindowText(picture);
    SendMessageA(Item(IDC_LOAD), BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpUntil(Dlg(), [&] { return !dialog->IsLoadRunning(); }));
    const std::vector<std::string> after = platform::Recordings(platform::RecordingsFolder());
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(std::count(before.begin(), before.end(), after.back()), 0);
    EXPECT_TRUE(after.back().ends_with("_load.jsonl")) << after.back();
    const std::string recorded = ReadFileText(after.back());
    EXPECT_TRUE(recorded.starts_with("{\"format\":\"glintwell-recording\""))
        << recorded.substr(0, 200);

    // The item after Put Back.
    HMENU menu = GetSystemMenu(Dlg(), FALSE);
    // Positions count from 0, so the last item is at count - 1 and the one before it at count - 2.
    const int count = GetMenuItemCount(menu);
    ASSERT_GE(count, 2);
    EXPECT_EQ(GetMenuItemID(menu, count - 2), static_cast<UINT>(IDM_PUTBACK));
    EXPECT_EQ(GetMenuItemID(menu, count - 1), static_cast<UINT>(IDM_SAVEREPORT));
    char text[64] = {};
    GetMenuStringA(menu, IDM_SAVEREPORT, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Sa&ve Problem Report...");

    // The report is shown first, read-only, in the window's own preview: Cancel asks for no
    // file and saves nothing.
    const std::filesystem::path saved = folder.Path() / "report.txt";
    // Set for the cancelled round too: if the window went on to save regardless, the file would
    // appear and the check below would fail.
    fileAnswer = saved.string();
    shownPreviews.clear();
    previewAnswer = IDCANCEL;
    // Has to start before the command is sent, since SendMessageA does not return until the
    // preview has closed.
    SetTimer(nullptr, 0, 10, AnswerPreview);
    SendMessageA(Dlg(), WM_SYSCOMMAND, IDM_SAVEREPORT, 0);
    ASSERT_EQ(shownPreviews.size(), 1u);
    EXPECT_TRUE(shownPreviews[0].readOnly);
    EXPECT_TRUE(filesOffered.empty());
    EXPECT_FALSE(std::filesystem::exists(saved));

    // Save: the save dialog, then the text shown is the text saved.
    previewAnswer = IDOK;
    SetTimer(nullptr, 0, 10, AnswerPreview);
    SendMessageA(Dlg(), WM_SYSCOMMAND, IDM_SAVEREPORT, 0);
    // The list still holds the cancelled preview, so this one is at index 1, while the save dialog
    // has been asked for only once.
    ASSERT_EQ(shownPreviews.size(), 2u);
    ASSERT_EQ(filesOffered.size(), 1u);
    EXPECT_TRUE(filesOffered[0].ends_with("\\glintwell-report.txt")) << filesOffered[0];
    const std::string report = ReadFileText(saved);
    for (const char* section :
         {"Glintwell problem report\nProgram: glintwell ", "== Devices ==", "== Backups ==",
          "== Activity log, last 50 lines ==", "== Last recording =="})
        EXPECT_NE(report.find(section), std::string::npos) << section;
    EXPECT_NE(report.find(recorded), std::string::npos); // the Load's recording, whole
    std::string shownText;
    // Carriage returns are dropped from the shown text, so "a\r\nb" in the preview equals "a\nb"
    // in the file.
    for (const char c : platform::ProcessTextFromWide(shownPreviews[1].text)) {
        if (c != '\r')
            shownText += c;
    }
    EXPECT_EQ(shownText, report);

    const std::size_t boxesBefore = boxes.size();
    // The folder does not exist, so saving fails after the preview and the save dialog have both
    // been answered. previewAnswer is still IDOK.
    fileAnswer = (folder.Path() / "no such folder" / "report.txt").string();
    SetTimer(nullptr, 0, 10, AnswerPreview);
    SendMessageA(Dlg(), WM_SYSCOMMAND, IDM_SAVEREPORT, 0);
    ASSERT_EQ(boxes.size(), boxesBefore + 1);
    EXPECT_EQ(boxes.back().caption, "Save Problem Report");
    // The mask keeps only the icon bits, so the box's buttons do not affect the comparison.
    EXPECT_EQ(boxes.back().type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    // Only the start is compared; the text after the blank line is left open.
    EXPECT_TRUE(boxes.back().text.starts_with("The problem report could not be saved as " +
                                              *fileAnswer + ".\n\n"))
        << boxes.back().text;
}

} // namespace
} // namespace glintwell::test
