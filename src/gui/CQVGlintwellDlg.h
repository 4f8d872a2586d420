#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <QIcon>
#include <QPointer>

#include "ActivityLog.h"
#include "CDialog.h"
#include "CGetFilenameControl.h"
#include "Clock.h"
#include "LoadUserInterface.h"

class QContextMenuEvent;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;

namespace glintwell {

class SettingsStore;

// The program's window: what the program does, the picture's file name with its browse
// button, Load and Quit, and the status line. Load runs the Load job on a worker thread;
// meanwhile the window takes no input but keeps painting, shows each status text as it is
// set and a progress bar while the blocks are written, and shows the job's message boxes
// one after the other. The job waits for each box to be dismissed.
class CQVGlintwellDlg : public CDialog, public LoadUserInterface {
    Q_OBJECT
public:
    // Where the window keeps its things. Defaults: the system clock, the user's settings
    // store, the activity log in the user's Documents folder.
    struct Environment {
        Clock* clock = nullptr;
        // Opens the settings store; called on whichever thread uses the store.
        std::function<std::unique_ptr<SettingsStore>()> openSettings;
        // The folder of the activity log instead of the Documents folder.
        std::optional<std::string> logFolder;
        // The Load job talks to a simulated writer: the title says so.
        bool simulatedWriter = false;
    };

    explicit CQVGlintwellDlg(QWidget* parent = nullptr);
    explicit CQVGlintwellDlg(Environment environment, QWidget* parent = nullptr);
    // Waits for a running Load job to end; its remaining boxes are not shown.
    ~CQVGlintwellDlg() override;

    // Load (item 1002): starts the Load job unless one runs already.
    void OnLoad();
    bool IsLoadRunning() const { return m_worker.joinable(); }
    // A command of the window menu; IDM_ABOUTBOX opens the About box.
    void OnSysCommand(unsigned nID);
    // The window menu: a separator and "&About Glintwell..." (command 16).
    std::unique_ptr<QMenu> CreateSystemMenu();

    // --- The Load job's view of the window; callable from any thread, each call returns
    // when the window has done it (a box: when it was dismissed).
    void SetStatusText(const std::string& text) override;
    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override;
    std::string ReadFileName() override;
    void ReportProgress(std::uint32_t blocksWritten, std::uint32_t blocksTotal) override;

    // --- The window's parts.
    QLabel* Status() const { return m_status; }
    QLabel* Instructions() const { return m_instructions; }
    CGetFilenameControl& FileName() { return m_fileName; }
    QPushButton* LoadButton() const;
    QPushButton* QuitButton() const;
    QProgressBar* ProgressBar() const { return m_progress; }
    const QIcon& Icon() const { return m_hIcon; }

signals:
    // A Load job has ended and the window takes input again.
    void LoadFinished();

protected:
    bool OnInitDialog() override;
    bool DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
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
    QLabel* m_status = nullptr;
    CGetFilenameControl m_fileName;
    QLabel* m_instructions = nullptr;
    QIcon m_hIcon;
    QProgressBar* m_progress = nullptr;

    std::thread m_worker;
    QPointer<QWidget> m_focusBeforeLoad;
    std::mutex m_callMutex;
    std::condition_variable m_callDone;
    bool m_bClosing = false; // guarded by m_callMutex
};

} // namespace glintwell
