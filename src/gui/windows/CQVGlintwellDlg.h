#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CGetFilenameControl.h"
#include "Clock.h"
#include "LoadSession.h"
#include "LoadSessionWindow.h"
#include "PreviewMaker.h"
#include "WindowShutdownBlock.h"

namespace glintwell {

class SettingsStore;

// The program's window, made by the dialog manager from template 102: what the program
// does, the picture's file name with its browse button, Load and Quit, and the status line.
// Load, or Enter anywhere but on a push button (Enter never ends the program), runs the Load
// job through the window's Load session, which has the window run each of the job's calls
// on its own thread. Meanwhile
// the window takes no input but keeps painting and can be moved, shows each status text, a
// progress bar while the blocks are written, and the job's message boxes one after the
// other. A file dropped on the window puts its path in the file-name field. A pane beside
// the template's controls shows what the writer would show if the field's picture were
// loaded (or why it cannot be), made off the window's thread shortly after the field
// changes.
class CQVGlintwellDlg : public LoadSessionWindow {
public:
    // Where the window keeps its things (see LoadSession::Environment; defaults: the system
    // clock, the user's settings store, the activity log in the user's Documents folder,
    // the real writer), its title's suffix and the picture the program was given to open.
    struct Environment : LoadSession::Environment {
        // Put after "Glintwell" in the title (" (simulated writer)").
        std::string titleSuffix;
        // Put in the field instead of the remembered file name (not loaded).
        std::optional<std::string> picture;
        // How long the field must rest before its picture is previewed.
        std::chrono::milliseconds previewDelay{250};
        // The folder of the backups instead of the user's (tests keep theirs apart).
        std::optional<std::string> backupFolder;
    };

    // How every message box of the window is shown: MessageBoxA, unless replaced (tests
    // record the boxes and answer them).
    using MessageBoxFunction = std::function<int(HWND owner, const std::string& text,
                                                 const std::string& caption, UINT type)>;
    static MessageBoxFunction& MessageBoxHook();
    // How the window asks for a margin colour, starting from `current`: ChooseColorW, unless
    // replaced (tests answer it); nothing when cancelled.
    using ColourDialogFunction =
        std::function<std::optional<COLORREF>(HWND owner, COLORREF current)>;
    static ColourDialogFunction& ColourDialogHook();
    // How the window asks where to save a problem report, offering `suggested`: the save
    // dialog, unless replaced (tests answer it); nothing when cancelled.
    using SaveDialogFunction =
        std::function<std::optional<std::string>(HWND owner, const std::string& suggested)>;
    static SaveDialogFunction& SaveDialogHook();
    // How the window shows the problem report before it is saved: CReportPreviewDlg,
    // unless replaced (tests read and answer it); true for Save.
    using ReportPreviewFunction = std::function<bool(HWND owner, const std::string& text)>;
    static ReportPreviewFunction& ReportPreviewHook();
    // How Put Back asks which kept picture to put back: CPutBackDlg, unless replaced (tests
    // read and answer it); nothing when cancelled.
    using PutBackChooserFunction = std::function<std::optional<std::size_t>(
        HWND owner, const std::vector<BackupChoice>& choices)>;
    static PutBackChooserFunction& PutBackChooserHook();

    CQVGlintwellDlg();
    explicit CQVGlintwellDlg(Environment environment);
    // Waits for a running Load job to end; its remaining boxes are not shown.
    virtual ~CQVGlintwellDlg();
    CQVGlintwellDlg(const CQVGlintwellDlg&) = delete;
    CQVGlintwellDlg& operator=(const CQVGlintwellDlg&) = delete;

    // Runs the dialog modally; returns how it ended (IDCANCEL, or -1 when it could
    // not be made or its first data exchange failed).
    INT_PTR DoModal(HWND parent = nullptr);
    // Makes the dialog without a modal loop of its own (the caller pumps its messages
    // through IsDialogMessage); null on failure.
    HWND Create(HWND parent = nullptr);
    // Whether and how the dialog has ended.
    bool IsEnded() const { return m_bEnded; }
    INT_PTR Result() const { return m_nResult; }

    HWND GetSafeHwnd() const { return m_hWnd; }
    CGetFilenameControl& FileName() { return m_fileName; }
    HWND Status() const { return m_status; }
    HWND Instructions() const { return m_instructions; }
    HWND ProgressBar() const { return m_progress; }
    // The preview pane, what it shows (the picture's size in the pane, 0 x 0 with a reason
    // instead), and how many previews it has shown.
    HWND PreviewPane() const { return m_previewPane; }
    SIZE PreviewSize() const;
    const std::string& PreviewReason() const { return m_previewReason; }
    int PreviewsShown() const { return m_previewsShown; }
    // The shown preview's pixels as the pane draws them (blue, green, red, unused; top row
    // first); empty with a reason instead.
    const std::vector<std::uint8_t>& PreviewPixels() const { return m_previewPixels; }
    // The pixel format the preview is made in: 16-bit until a Load has identified a writer
    // that takes a picture, that writer's afterwards.
    std::uint32_t PreviewPixelFormat() const;
    HICON Icon() const { return m_hIcon; }

    // Save Problem Report (system menu): shows the report as it will be saved; after Save,
    // asks where, offering glintwell-report.txt in the Documents folder, and saves it there;
    // a save that fails says why in a box.
    void SaveReport();

    // Load (item 1002): starts the Load job unless one runs already.
    void OnLoad();
    bool IsLoadRunning() const { return m_session->IsRunning(); }

    // --- The window as the Load session sees it; called on the window's thread.
    void ShowStatusText(const std::string& text) override;
    QuestionAnswer AskQuestion(const std::string& text, const std::string& caption, bool withCancel,
                               QuestionAnswer defaultAnswer) override;
    std::optional<std::size_t> ChooseBackup(const std::vector<BackupChoice>& choices) override;
    void ShowMessageBox(const std::string& text, const std::string& caption,
                        MessageIcon icon) override;
    std::string FileNameText() override;
    void ShowProgress(std::uint32_t blocksWritten, std::uint32_t blocksTotal) override;
    void HideProgress() override;
    void SetInputEnabled(bool enabled) override;
    void LoadEnded() override;
    // While the picture is erased and written, the window answers WM_QUERYENDSESSION with
    // FALSE and the system shows why beside it: shutdown and logoff wait.
    void SetWritingPicture(bool writing) override;
    bool IsHoldingOffShutdown() const { return m_shutdownBlock && m_shutdownBlock->IsHeld(); }

protected:
    virtual BOOL OnInitDialog();
    // Binds the controls; FALSE when the file-name field could not be attached.
    virtual BOOL DoDataExchange();
    void OnSysCommand(UINT nID, LPARAM lParam);
    BOOL OnPaint();
    HCURSOR OnQueryDragIcon() const { return reinterpret_cast<HCURSOR>(m_hIcon); }
    void OnOK();
    void OnCancel();
    void EndDialog(INT_PTR result);
    // A file dropped on the window: the first one's path goes in the field.
    void OnDropFiles(HDROP drop);

private:
    static INT_PTR CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK EnterProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    // Enter in `control` (the field, a fit button or a closed list).
    void OnEnter(HWND control);
    // Alt+B: the browse button, as if clicked.
    void OnBrowseKey();
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Queued by the Load session from any thread; run by the window in order.
    void PostTask(std::function<void()> task);
    void RunPostedTasks();
    void CreatePreviewPane();
    // Gives screen readers the names the controls' own texts do not say.
    void DescribeControls();
    // The preview pane's name, what it shows or why nothing; screen readers hear changes.
    void DescribePreview(const std::string& description);
    // The field's text changed: Load follows whether it is blank, the pane says it reads.
    void OnFileNameChanged();
    void UpdateLoadButton();
    // Shows `text` in the status line: one line when it fits, wrapped when not; screen
    // readers hear each change.
    void SetStatusLine(const std::string& text);
    void RequestPreview();
    void ShowPreview(const PreviewPicture& preview);
    void ShowPreviewText(const std::string& text);
    // The fit buttons, the colour box and the "Smooth gradients" box as the session's
    // choice has them.
    void ShowFitChoice();
    void OnFitClicked(bool fill);
    void OnMarginNotification(UINT code);
    void OnMarginChosen();
    // The item data of the margin list's selected item; -1 when none is.
    LPARAM MarginItemSelected() const;
    void OnDitherChosen();
    // Remembers `choice` and previews the field's picture with it at once.
    void ChooseFit(const FitChoice& choice);
    void DrawPreview(const DRAWITEMSTRUCT& item) const;
    void EndPreview();

    Environment m_environment;
    HWND m_hWnd = nullptr;
    HWND m_status = nullptr;
    CGetFilenameControl m_fileName;
    HWND m_instructions = nullptr;
    HICON m_hIcon = nullptr;
    HICON m_hSmallIcon = nullptr;
    HWND m_progress = nullptr;
    // When the progress bar's value was last announced to screen readers while it shows.
    std::optional<Clock::TimePoint> m_progressAnnounced;
    bool m_bModeless = false;
    bool m_bEnded = false;
    INT_PTR m_nResult = 0;
    HWND m_focusBeforeLoad = nullptr;
    // The controls subclassed for Enter and Alt+B (see EnterProc).
    std::vector<HWND> m_enterControls;
    HWND m_previewPane = nullptr;
    // The shown preview as the pane draws it: blue-green-red-unused pixels, top row first.
    std::vector<std::uint8_t> m_previewPixels;
    SIZE m_previewSize{0, 0};
    std::string m_previewReason;
    int m_previewsShown = 0;
    // The field changed and its preview is not asked for yet: earlier verdicts are not shown.
    bool m_previewPending = false;
    // The preview's own file, used only by the maker's thread; the maker; and, while a Load
    // runs, the hold that keeps the maker off picture files.
    std::unique_ptr<PictureFile> m_previewFile;
    std::unique_ptr<PreviewMaker> m_preview;
    std::optional<PreviewMaker::FileHold> m_previewHold;

    // Made with the window; held from the erase to the last block.
    std::unique_ptr<platform::WindowShutdownBlock> m_shutdownBlock;

    std::mutex m_tasksMutex;
    std::deque<std::function<void()>> m_tasks; // under m_tasksMutex
    // Last: it ends (and waits for its job) before the tasks and the window's parts go.
    std::unique_ptr<LoadSession> m_session;
};

// The About box, template 100.
class CAboutDlg {
public:
    INT_PTR DoModal(HWND parent);

private:
    static INT_PTR CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM);
};

} // namespace glintwell
