#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

#include "ActivityLog.h"
#include "CPutBackDlg.h"
#include "ExpectedSplash.h"
#include "ProcessText.h"
#include "SimulatedWriter.h"
#include "UsbTransport.h"
#include "WindowFixture.h"
#include "WriterCommands.h"
#include "resource.h"

namespace glintwell::test {
namespace {

// The main dialog, noting what the window showed right after each status text and each
// progress step, and whether each came on the window's thread.
class RecordingDlg : public CQVGlintwellDlg {
public:
    using CQVGlintwellDlg::CQVGlintwellDlg;

    void ShowStatusText(const std::string& text) override {
        CQVGlintwellDlg::ShowStatusText(text);
        statuses.push_back(WindowText(Status()));
        onWindowThread = onWindowThread && GetCurrentThreadId() == windowThread;
    }

    void ShowProgress(std::uint32_t written, std::uint32_t total) override {
        CQVGlintwellDlg::ShowProgress(written, total);
        // What the window answers when shutdown or logoff asks, while the blocks go out.
        endSessionAnswers.push_back(
            SendMessageA(GetSafeHwnd(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF));
        const int position = static_cast<int>(SendMessageA(ProgressBar(), PBM_GETPOS, 0, 0));
        const int maximum = static_cast<int>(SendMessageA(ProgressBar(), PBM_GETRANGE, FALSE, 0));
        progress.emplace_back(position, maximum);
        progressVisible = progressVisible && IsWindowVisible(ProgressBar());
        onWindowThread = onWindowThread && GetCurrentThreadId() == windowThread;
    }

    std::vector<std::string> statuses;
    std::vector<std::pair<int, int>> progress;
    std::vector<LRESULT> endSessionAnswers;
    bool onWindowThread = true;
    bool progressVisible = true;
    DWORD windowThread = GetCurrentThreadId();
};

class LoadCommandTest : public WindowFixture {
protected:
    LoadCommandTest() { writerTransport = &transport; }

    RecordingDlg& OpenRecording() {
        Open(std::make_unique<RecordingDlg>(TestEnvironment()));
        return static_cast<RecordingDlg&>(*dialog);
    }

    // Clicks Load as the user would and runs the window until the job has ended.
    void ClickLoadAndWait() {
        SendMessageA(Item(IDC_LOAD), BM_CLICK, 0, 0);
        ASSERT_TRUE(dialog->IsLoadRunning());
        ASSERT_TRUE(PumpUntil(Dlg(), [&] { return !dialog->IsLoadRunning(); }));
    }

    const std::string picture = GLINTWELL_TEST_PICTURE;
    // Read before any window opens: the window reads the picture without sharing it, and it
    // may still be reading it for the preview when a Load has ended.
    const std::vector<std::uint8_t> pictureBytes = ReadFileBytes(picture);
    SimulatedWriter writer{16};
    UsbTransport transport{writer};
};

TEST_F(LoadCommandTest, WholeLoadShowsEveryStageWritesTheImageAndRemembersTheFile) {
    StoreSourceFile("C:\\older.jpg");
    RecordingDlg& dlg = OpenRecording();
    dlg.FileName().SetWindowText(picture);
    ClickLoadAndWait();

    EXPECT_EQ(dlg.statuses, (std::vector<std::string>{"Reading Picture...", "Converting Picture...",
                                                      "Erasing Old Splash Screen...",
                                                      "Loading New Splash Screen...", " "}));
    EXPECT_TRUE(dlg.onWindowThread);
    // A type-16 writer takes 1,152,128 bytes in 18 blocks, with the bar showing each.
    ASSERT_EQ(dlg.progress.size(), 19u);
    EXPECT_EQ(dlg.progress.front(), std::make_pair(0, 18));
    EXPECT_EQ(dlg.progress.back(), std::make_pair(18, 18));
    EXPECT_TRUE(dlg.progressVisible);
    EXPECT_FALSE(IsWindowVisible(dlg.ProgressBar()));

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Success");
    EXPECT_EQ(boxes[0].text, "Picture " + picture + " has been loaded.");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(boxes[0].owner, Dlg());
    EXPECT_TRUE(boxes[0].onWindowThread);
    EXPECT_EQ(boxes[0].statusBehind, " ");
    EXPECT_FALSE(boxes[0].loadEnabled); // no input while the job runs

    // The writer holds exactly what the converter makes of the picture.
    const auto expected = ExpectedSplash(pictureBytes, 3);
    EXPECT_TRUE(writer.ReadMemory(0x00E80000, expected.size()) == expected);

    EXPECT_EQ(StoredSourceFile(), picture);
    EXPECT_EQ(clock.Sleeps(),
              std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(2000)});
    const std::string log = LogText();
    EXPECT_NE(log.find(": Version: 2.00\n"), std::string::npos) << log;
    const std::size_t loaded = log.find(" - Picture " + picture + " has been loaded.\n\n");
    ASSERT_NE(loaded, std::string::npos) << log;
    EXPECT_GT(log.find(" - Exiting\n"), loaded);
    EXPECT_FALSE(writer.IsOpen());

    // Input comes back, with the focus where it was.
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_LOAD)));
    EXPECT_TRUE(IsWindowEnabled(Item(IDCANCEL)));
    EXPECT_TRUE(IsWindowEnabled(dlg.FileName().ButtonHwnd()));
}

// Put Back shows the kept pictures as thumbnails in the chooser: the first kept one noted,
// the one on the writer marked and not to be chosen. Cancel leaves the writer as it is, Put
// Back puts the chosen picture back, and the next Put Back offers the one it replaced.
TEST_F(LoadCommandTest, PutBackChoosesAKeptPictureByItsThumbnail) {
    std::vector<std::uint8_t> known = ExpectedSplash(pictureBytes, 3);
    std::reverse(known.begin() + 64, known.end() - 64);
    writer.PreloadMemory(0x00E80000, known);
    RecordingDlg& dlg = OpenRecording();
    dlg.FileName().SetWindowText(picture);
    ClickLoadAndWait();
    const std::vector<std::uint8_t> loaded = writer.ReadMemory(0x00E80000, known.size());
    ASSERT_NE(loaded, known);

    // The real chooser, made without a loop of its own: what it showed, and the item to
    // select before Put Back (none: Cancel).
    struct Shown {
        std::vector<std::string> labels;
        std::vector<bool> selectable;
        int selected = -1;
        bool ownedByWindow = false;
        bool loadEnabled = true;
        int thumbnails = 0; // in the list view's image list, each 160 x 96
        bool putBackEnabled = false;
        int defaultButton = 0;
    };
    std::vector<Shown> shown;
    std::optional<int> choose;
    const auto previous = CQVGlintwellDlg::PutBackChooserHook();
    CQVGlintwellDlg::PutBackChooserHook() = [&](HWND owner,
                                               const std::vector<BackupChoice>& choices) {
        CPutBackDlg chooser(choices);
        HWND hwnd = chooser.Create(owner);
        EXPECT_NE(hwnd, nullptr);
        Shown s;
        s.ownedByWindow = GetWindow(hwnd, GW_OWNER) == Dlg();
        s.loadEnabled = IsWindowEnabled(Item(IDC_LOAD)) != FALSE;
        HWND list = chooser.List();
        const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        HIMAGELIST images = ListView_GetImageList(list, LVSIL_NORMAL);
        int cx = 0, cy = 0;
        if (images != nullptr && ImageList_GetIconSize(images, &cx, &cy) && cx == 160 && cy == 96)
            s.thumbnails = ImageList_GetImageCount(images);
        s.putBackEnabled = IsWindowEnabled(GetDlgItem(hwnd, IDOK)) != FALSE;
        s.defaultButton = LOWORD(SendMessageW(hwnd, DM_GETDEFID, 0, 0));
        for (int i = 0; i < count; ++i) {
            wchar_t text[256] = {};
            LVITEMW item{};
            item.iSubItem = 0;
            item.pszText = text;
            item.cchTextMax = 256;
            SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(&item));
            s.labels.push_back(platform::ProcessTextFromWide(text));
            // Try to select it: only what can be put back takes the selection.
            ListView_SetItemState(list, i, LVIS_SELECTED, LVIS_SELECTED);
            s.selectable.push_back(ListView_GetItemState(list, i, LVIS_SELECTED) != 0);
        }
        shown.push_back(s);
        if (!choose) {
            SendMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
            EXPECT_TRUE(chooser.IsEnded());
            return chooser.Chosen();
        }
        ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
        ListView_SetItemState(list, *choose, LVIS_SELECTED, LVIS_SELECTED);
        SendMessageW(hwnd, WM_COMMAND, IDOK, 0);
        if (!chooser.IsEnded()) { // nothing that can be put back was selected: Cancel
            SendMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
            return std::optional<std::size_t>();
        }
        return chooser.Chosen();
    };
    const auto putBackAndWait = [&] {
        SendMessageA(Dlg(), WM_SYSCOMMAND, IDM_PUTBACK, 0);
        ASSERT_TRUE(PumpUntil(Dlg(), [&] { return !dialog->IsLoadRunning(); }));
    };

    // Cancel: nothing happens to the writer, and no box is shown.
    writer.ClearRequests();
    putBackAndWait();
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(shown[0].labels.size(), 1u);
    EXPECT_EQ(shown[0].labels[0].rfind("20", 0), 0u) << shown[0].labels[0];
    EXPECT_TRUE(shown[0].labels[0].ends_with(" (first kept, most likely the maker's)"))
        << shown[0].labels[0];
    EXPECT_EQ(shown[0].selectable, std::vector<bool>{true});
    EXPECT_EQ(shown[0].thumbnails, 1);
    EXPECT_TRUE(shown[0].putBackEnabled); // the newest that can be put back starts selected
    EXPECT_EQ(shown[0].defaultButton, IDCANCEL); // Enter erases nothing
    EXPECT_TRUE(shown[0].ownedByWindow);
    EXPECT_FALSE(shown[0].loadEnabled);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(writer.RequestsWithCode(kCmdErase).empty());

    // Put Back: the Load's statuses and boxes, and the writer shows its old picture again.
    choose = 0;
    dlg.statuses.clear();
    putBackAndWait();
    EXPECT_EQ(writer.ReadMemory(0x00E80000, known.size()), known);
    EXPECT_EQ(dlg.statuses, (std::vector<std::string>{"Reading Picture...",
                                                      "Erasing Old Splash Screen...",
                                                      "Loading New Splash Screen...", " "}));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].caption, "Success");
    // In pictures and dates, not in backup files.
    EXPECT_EQ(boxes[1].text.rfind("The picture your writer showed before 20", 0), 0u)
        << boxes[1].text;
    EXPECT_EQ(boxes[1].text.find("type-16_"), std::string::npos) << boxes[1].text;
    EXPECT_NE(boxes[1].text.find(" is back on it."), std::string::npos) << boxes[1].text;

    // Put Back again offers the Load's picture first; the maker's, now on the writer, is
    // marked so and cannot be chosen: choosing it puts nothing back.
    choose = 1;
    putBackAndWait();
    ASSERT_EQ(shown.size(), 3u);
    ASSERT_EQ(shown[2].labels.size(), 2u);
    EXPECT_EQ(shown[2].labels[0].find('('), std::string::npos) << shown[2].labels[0];
    EXPECT_TRUE(shown[2].labels[1].ends_with(
        " (first kept, most likely the maker's, now on the writer)"))
        << shown[2].labels[1];
    EXPECT_EQ(shown[2].selectable, (std::vector<bool>{true, false}));
    EXPECT_EQ(shown[2].thumbnails, 2);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(writer.ReadMemory(0x00E80000, known.size()), known);

    // The Load's picture goes back.
    choose = 0;
    putBackAndWait();
    EXPECT_EQ(writer.ReadMemory(0x00E80000, known.size()), loaded);
    CQVGlintwellDlg::PutBackChooserHook() = previous;
}

// No backup can be made (the backup folder lies below a file): the window asks before
// anything is erased, No the default; No leaves the writer as it was.
TEST_F(LoadCommandTest, ALoadThatCannotKeepABackupAsksFirst) {
    const std::string blocker = folder.File("blocker");
    ASSERT_TRUE(WriteFileText(blocker, "x"));
    Environment environment = TestEnvironment();
    environment.backupFolder = blocker + "\\Backups";
    const std::vector<std::uint8_t> known = ExpectedSplash(pictureBytes, 3);
    writer.PreloadMemory(0x00E80000, known);
    Open(std::make_unique<RecordingDlg>(environment));
    dialog->FileName().SetWindowText(picture);
    ClickLoadAndWait();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "No Backup");
    EXPECT_EQ(boxes[0].text.rfind("No backup could be made of the picture your writer shows "
                                  "now (cannot make the folder ",
                                  0),
              0u)
        << boxes[0].text;
    EXPECT_TRUE(boxes[0].text.ends_with("). Load anyway? That picture could not be put back."))
        << boxes[0].text;
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    EXPECT_TRUE(writer.RequestsWithCode(kCmdErase).empty());
    EXPECT_EQ(writer.ReadMemory(0x00E80000, known.size()), known);
}

// The box for a JPEG cut short says why below its own text; the status line does not keep
// the step the job stopped at, and a new name gets no verdict of the old one.
TEST_F(LoadCommandTest, ACutShortJpegsBoxSaysWhyAndNoStaleStepStays) {
    const std::vector<std::uint8_t> whole = pictureBytes;
    const std::string cut = folder.File("cut_half.jpg");
    ASSERT_TRUE(WriteFileText(PathFromUtf8(cut),
                              std::string(whole.begin(), whole.begin() + whole.size() / 2)));
    RecordingDlg& dlg = OpenRecording();
    dlg.FileName().SetWindowText(cut);
    ClickLoadAndWait();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Convertion Error");
    EXPECT_EQ(boxes[0].text, "Problem converting image " + cut +
                                 ".\n\nThe picture data ends too early: the file is cut short "
                                 "or damaged.");
    EXPECT_EQ(boxes[0].statusBehind, "Converting Picture...");
    EXPECT_NE(LogText().find("Problem converting image " + cut + ".\n\n"), std::string::npos);
    EXPECT_EQ(LogText().find("ends too early"), std::string::npos);
    EXPECT_EQ(WindowText(dlg.Status()), " ");

    dlg.FileName().SetWindowText(picture);
    EXPECT_EQ(dlg.PreviewReason(), "Reading...");
    EXPECT_EQ(WindowText(dlg.Status()), " ");
}

// Why a file could not be opened, below the box's own text; the log keeps its one line.
TEST_F(LoadCommandTest, UnableToOpenSaysWhy) {
    const std::string longName = "C:\\" + std::string(300, 'a') + ".jpg";
    struct Row {
        std::string name, reason;
    };
    std::filesystem::create_directory(folder.Path() / "sub");
    const std::string held = folder.File("held.jpg");
    ASSERT_TRUE(WriteFileText(PathFromUtf8(held), "x"));
    const ExclusiveHolder holder(held);
    const Row rows[] = {
        {folder.File("missing.jpg"), "There is no file of that name."},
        {folder.File("sub"), "It is a folder, not a file."},
        {held, "Another program is using it; close it there and try again."},
        {"Q:\\pictures\\a.jpg", "There is no drive Q:."},
        {longName, "The path is too long: it has 307 characters, and at most 259 can be opened."},
    };
    RecordingDlg& dlg = OpenRecording();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.substr(0, 80));
        boxes.clear();
        dlg.FileName().SetWindowText(row.name);
        ClickLoadAndWait();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "File Error");
        EXPECT_EQ(boxes[0].text, "Unable to open " + row.name + ".\n\n" + row.reason);
    }
}

// A picture in a Chinese folder with a Chinese character and an umlaut in its name, and a
// log folder of such a name: the same characters in the box, the registry and the log.
TEST_F(LoadCommandTest, APictureNamedInAnyScriptIsLoadedRememberedAndLogged) {
    MadeFolder pictures(L"C:\\写真");
    ASSERT_TRUE(std::filesystem::copy_file(picture, pictures.Path() / L"猫 über.jpg"));
    MadeFolder documents(folder.Path() / L"文書 Ünïcode");
    Environment environment = TestEnvironment();
    environment.logFolder = documents.Path().string();
    Open(std::make_unique<RecordingDlg>(std::move(environment)));
    RecordingDlg& dlg = static_cast<RecordingDlg&>(*dialog);

    // Typed into the field as a user would.
    SendMessageA(Dlg(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(dlg.FileName().GetSafeHwnd()),
                 TRUE);
    for (const wchar_t c : std::wstring(L"C:\\写真\\猫 über.jpg"))
        SendMessageW(dlg.FileName().GetSafeHwnd(), WM_CHAR, c, 0);
    EXPECT_EQ(dlg.FileName().GetWindowText(), "C:\\写真\\猫 über.jpg");
    ClickLoadAndWait();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Success");
    EXPECT_EQ(boxes[0].text, "Picture C:\\写真\\猫 über.jpg has been loaded.");
    const auto expected = ExpectedSplash(pictureBytes, 3);
    EXPECT_TRUE(writer.ReadMemory(0x00E80000, expected.size()) == expected);
    EXPECT_EQ(StoredSourceFile(), "C:\\写真\\猫 über.jpg");
    const std::string log = ReadFileText(documents.Path() / std::string(ActivityLog::kFileName));
    EXPECT_NE(log.find(" - Picture C:\\写真\\猫 über.jpg has been loaded.\n\n"), std::string::npos)
        << log;
}

// Shutdown and logoff wait while the picture is erased and written: the window answers
// FALSE then, and TRUE before and after.
TEST_F(LoadCommandTest, ShutdownAndLogoffWaitWhileThePictureIsWritten) {
    RecordingDlg& dlg = OpenRecording();
    dlg.FileName().SetWindowText(picture);
    EXPECT_EQ(SendMessageA(Dlg(), WM_QUERYENDSESSION, 0, 0), TRUE);
    EXPECT_FALSE(dlg.IsHoldingOffShutdown());
    ClickLoadAndWait();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Success");
    // A type-16 writer takes 18 blocks: 19 progress steps, each asked during the write.
    EXPECT_EQ(dlg.endSessionAnswers, std::vector<LRESULT>(19, FALSE));
    EXPECT_FALSE(dlg.IsHoldingOffShutdown());
    EXPECT_EQ(SendMessageA(Dlg(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);

    // A failed erase lets go as well.
    writer.FailErase();
    dlg.endSessionAnswers.clear();
    boxes.clear();
    ClickLoadAndWait();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Erase Error");
    EXPECT_FALSE(dlg.IsHoldingOffShutdown());
    EXPECT_EQ(SendMessageA(Dlg(), WM_QUERYENDSESSION, 0, 0), TRUE);
}

TEST_F(LoadCommandTest, NoWriterGivesTheConnectionErrorWithTheErrorIcon) {
    writer.SetPresent(false);
    StoreSourceFile("C:\\older.jpg");
    RecordingDlg& dlg = OpenRecording();
    dlg.FileName().SetWindowText(picture);
    ClickLoadAndWait();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].text, "Unable to open a connection with your steno machine.\nPlease make "
                             "sure the writer is turned On and the USB cable is firmly connected");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(boxes[0].owner, Dlg());
    EXPECT_TRUE(dlg.statuses.empty());
    EXPECT_EQ(WindowText(dlg.Status()), " ");
    EXPECT_EQ(StoredSourceFile(), "C:\\older.jpg");
    EXPECT_NE(LogText().find("firmly connected\n"), std::string::npos);
}

TEST_F(LoadCommandTest, WhileTheJobRunsKeysAndClicksDoNothing) {
    RecordingDlg& dlg = OpenRecording();
    dlg.FileName().SetWindowText(picture);
    bool checked = false;
    CQVGlintwellDlg::MessageBoxHook() = [&](HWND, const std::string&, const std::string&, UINT) {
        checked = true;
        EXPECT_TRUE(dlg.IsLoadRunning());
        EXPECT_FALSE(IsWindowEnabled(dlg.FileName().ButtonHwnd()));
        PressKey(Dlg(), VK_ESCAPE, Dlg());
        PressKey(Dlg(), VK_RETURN, Dlg());
        SendMessageA(Dlg(), WM_COMMAND, IDCANCEL, 0);
        SendMessageA(Dlg(), WM_COMMAND, IDOK, 0);
        SendMessageA(Dlg(), WM_SYSCOMMAND, SC_CLOSE, 0);
        SendMessageA(Dlg(), WM_SYSCOMMAND, IDM_ABOUTBOX, 0); // no About box either
        dlg.OnLoad();
        EXPECT_FALSE(dlg.IsEnded());
        EXPECT_TRUE(IsWindowVisible(Dlg()));
        return IDOK;
    };
    ClickLoadAndWait();
    EXPECT_TRUE(checked);
    EXPECT_EQ(writer.OpenCount(), 1);
    EXPECT_FALSE(dlg.IsEnded());
}

// An HDROP as the shell hands it for `files` (ANSI names).
HGLOBAL MakeDrop(const std::vector<std::string>& files) {
    std::string names;
    for (const std::string& f : files)
        names += f + '\0';
    names += '\0';
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + names.size());
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = FALSE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(), names.size());
    GlobalUnlock(memory);
    return memory;
}

// As "glintwell --simulate 19 PICTURE" starts: the field holds the picture, nothing is
// loaded yet; Enter in the field loads it, the success box comes, the window stays open.
// Files dropped on the window then put the first one's path in the field.
TEST_F(LoadCommandTest, APictureGivenToTheProgramFillsTheFieldAndEnterInTheFieldLoadsIt) {
    writer.SetType(19);
    StoreSourceFile("C:\\older.jpg");
    Environment environment = TestEnvironment();
    environment.picture = picture;
    environment.simulatedWriter = 19;
    CQVGlintwellDlg& dlg = Open(std::make_unique<CQVGlintwellDlg>(environment));
    EXPECT_EQ(dlg.FileName().GetWindowText(), picture);
    EXPECT_EQ(writer.OpenCount(), 0);
    // The focus starts in the field: Enter at once loads the picture.
    EXPECT_EQ(GetFocus(), dlg.FileName().GetSafeHwnd());
    // The pane shows the screen as the writer would, scaled to fit: 5:3.
    ASSERT_TRUE(PumpUntil(Dlg(), [&] { return dlg.PreviewsShown() > 0; }));
    EXPECT_EQ(dlg.PreviewReason(), "");
    EXPECT_GT(dlg.PreviewSize().cx, 0);
    EXPECT_NEAR(dlg.PreviewSize().cx * 3, dlg.PreviewSize().cy * 5, 5);
    EXPECT_EQ(GetWindowLongA(dlg.PreviewPane(), GWL_STYLE) & WS_TABSTOP, 0);

    PressKey(Dlg(), VK_RETURN);
    EXPECT_TRUE(dlg.IsLoadRunning());
    ASSERT_TRUE(PumpUntil(Dlg(), [&] { return !dlg.IsLoadRunning(); }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Success");
    EXPECT_EQ(boxes[0].text, "Picture " + picture + " has been loaded.");
    EXPECT_FALSE(dlg.IsEnded());
    EXPECT_TRUE(IsWindowVisible(Dlg()));
    EXPECT_EQ(GetFocus(), dlg.FileName().GetSafeHwnd());
    EXPECT_EQ(StoredSourceFile(), picture);
    EXPECT_NE(LogText().find(" - simulated writer, type 19: Version: "), std::string::npos);

    // A held Enter's repeats (the key already down) start no further Load.
    PostMessageA(dlg.FileName().GetSafeHwnd(), WM_KEYDOWN, VK_RETURN, 1 | (1 << 30));
    PumpPending(Dlg());
    EXPECT_FALSE(dlg.IsLoadRunning());
    EXPECT_FALSE(dlg.IsEnded());
    EXPECT_EQ(boxes.size(), 1u);

    // Enter on the focused Load button loads again; Escape still ends the program.
    SendMessageA(Dlg(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDC_LOAD)), TRUE);
    PressKey(Dlg(), VK_RETURN);
    ASSERT_TRUE(PumpUntil(Dlg(), [&] { return !dlg.IsLoadRunning(); }));
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_FALSE(dlg.IsEnded());

    // A file that is no picture: the pane says why, shortly after the field changed.
    const std::string notes = folder.File("notes.jpg");
    ASSERT_TRUE(WriteFileText(notes, "plain text"));
    const int shown = dlg.PreviewsShown();
    dlg.FileName().SetWindowText(notes);
    // The preview the last Load asked for may still come first: wait for the notes' own.
    ASSERT_TRUE(PumpUntil(Dlg(), [&] {
        return dlg.PreviewsShown() > shown && !dlg.PreviewReason().empty();
    }));
    EXPECT_EQ(dlg.PreviewReason(), "not a picture Glintwell can read");
    EXPECT_EQ(dlg.PreviewSize().cx, 0);

    SendMessageA(Dlg(), WM_DROPFILES,
                 reinterpret_cast<WPARAM>(MakeDrop({"C:\\Pics\\dropped one.jpg", "C:\\b.jpg"})),
                 0);
    EXPECT_EQ(dlg.FileName().GetWindowText(), "C:\\Pics\\dropped one.jpg");
    EXPECT_EQ(GetFocus(), dlg.FileName().GetSafeHwnd());

    PressKey(Dlg(), VK_ESCAPE);
    EXPECT_TRUE(dlg.IsEnded());
}

TEST_F(LoadCommandTest, ClosingTheWindowDuringAJobLetsItEndWithoutTheWindow) {
    RecordingDlg& dlg = OpenRecording();
    dlg.FileName().SetWindowText(picture);
    SendMessageA(Item(IDC_LOAD), BM_CLICK, 0, 0);
    ASSERT_TRUE(dlg.IsLoadRunning());
    dialog.reset(); // destroys the window, then waits for the job
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_TRUE(boxes.empty());
    const std::string log = LogText();
    EXPECT_EQ(log.substr(log.size() - 8), "Exiting\n");
}

} // namespace
} // namespace glintwell::test
