#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ActivityLog.h"
#include "CGetFilenameControl.h"
#include "Clock.h"
#include "LoadUserInterface.h"

namespace glintwell {

class SettingsStore;

// The program's window, made by the dialog manager from template 102: what the program
// does, the picture's file name with its browse button, Load and Quit, and the status line.
// Load runs the Load job on a worker thread; every call of the job on the window is posted
// to the window's thread, which runs it and lets the job go on. Meanwhile the window takes
// no input but keeps painting and can be moved, shows each status text, a progress bar
// while the blocks are written, and the job's message boxes one after the other.
class CQVGlintwellDlg : public LoadUserInterface {
public:
    // Where the window keeps its things. Defaults: the system clock, the user's settings
    // store, the activity log in the user's Documents folder, the plain title.
    struct Environment {
        Clock* clock = nullptr;
        // Opens the settings store; called on whichever thread uses the store.
        std::function<std::unique_ptr<SettingsStore>()> openSettings;
        // The folder of the activity log instead of the Documents folder.
        std::optional<std::string> logFolder;
        // Put after "Glintwell" in the title (" (simulated writer)").
        std::string titleSuffix;
    };

    // How every message box of the window is shown: MessageBoxA, unless replaced (tests
    // record the boxes and answer them).
    using MessageBoxFunction = std::function<int(HWND owner, const std::string& text,
                                                 const std::string& caption, UINT type)>;
    static MessageBoxFunction& MessageBoxHook();

    CQVGlintwellDlg();
    explicit CQVGlintwellDlg(Environment environment);
    // Waits for a running Load job to end; its remaining boxes are not shown.
    virtual ~CQVGlintwellDlg();
    CQVGlintwellDlg(const CQVGlintwellDlg&) = delete;
    CQVGlintwellDlg& operator=(const CQVGlintwellDlg&) = delete;

    // Runs the dialog modally; returns how it ended (IDOK, IDCANCEL, or -1 when it could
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
    HICON Icon() const { return m_hIcon; }

    // Load (item 1002): starts the Load job unless one runs already.
    void OnLoad();
    bool IsLoadRunning() const { return m_worker.joinable(); }

    // --- The Load job's view of the window; callable from any thread, each call returns
    // when the window has done it (a box: when it was dismissed).
    void SetStatusText(const std::string& text) override;
    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override;
    std::string ReadFileName() override;
    void ReportProgress(std::uint32_t blocksWritten, std::uint32_t blocksTotal) override;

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

private:
    static INT_PTR CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM);
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    std::unique_ptr<SettingsStore> OpenSettings() const;
    void RunLoadJob();
    void OnLoadEnded();
    void SetInputEnabled(bool enabled);
    void HideProgress();
    // Runs `work` on the window's thread and waits for it; false when the window went away
    // first.
    bool CallOnWindowThread(const std::function<void()>& work);

    Environment m_environment;
    Clock& m_clock;
    std::unique_ptr<LogFile> m_logFile;
    ActivityLog m_log;
    HWND m_hWnd = nullptr;
    HWND m_status = nullptr;
    CGetFilenameControl m_fileName;
    HWND m_instructions = nullptr;
    HICON m_hIcon = nullptr;
    HICON m_hSmallIcon = nullptr;
    HWND m_progress = nullptr;
    bool m_bModeless = false;
    bool m_bEnded = false;
    INT_PTR m_nResult = 0;
    DWORD m_windowThread = 0;

    std::thread m_worker;
    HWND m_focusBeforeLoad = nullptr;
    std::mutex m_callMutex;
    std::condition_variable m_callDone;
    bool m_bClosing = false; // guarded by m_callMutex
};

// The About box, template 100.
class CAboutDlg {
public:
    INT_PTR DoModal(HWND parent);

private:
    static INT_PTR CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM);
};

} // namespace glintwell
