#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QIcon>
#include <QPointer>

#include "CDialog.h"
#include "CGetFilenameControl.h"
#include "LoadSession.h"
#include "LoadSessionWindow.h"
#include "ShutdownHoldOff.h"
#include "PreviewMaker.h"

class QContextMenuEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QLabel;
class QMenu;
class QProgressBar;
class QTimer;
class QPushButton;

namespace glintwell {

class SettingsStore;

// The program's window: what the program does, the picture's file name with its browse
// button, Load and Quit, and the status line. Load (or Enter in the file-name field) runs
// the Load job through the window's Load session; meanwhile the window takes no input but
// keeps painting, shows each status text as it is set and a progress bar while the blocks
// are written, and shows the job's message boxes one after the other. A picture file
// dropped on the window or the field puts its path in the field. A pane beside the
// template's controls shows what the writer would show if the field's picture were loaded
// (or why it cannot be), made off the window's thread shortly after the field changes.
class CQVGlintwellDlg : public CDialog, public LoadSessionWindow {
    Q_OBJECT
public:
    // Where the window keeps its things (see LoadSession::Environment; defaults: the system
    // clock, the user's settings store, the activity log in the user's Documents folder,
    // the real writer), and the picture the program was given to open.
    struct Environment : LoadSession::Environment {
        // Put in the field instead of the remembered file name (not loaded).
        std::optional<std::string> picture;
        // How long the field must rest before its picture is previewed.
        std::chrono::milliseconds previewDelay{250};
        // Makes what holds off shutdown and sleep while the picture is erased and written,
        // when first needed; default: logind's inhibitor lock over the system bus.
        std::function<std::unique_ptr<ShutdownHoldOff>()> newShutdownHoldOff;
    };

    explicit CQVGlintwellDlg(QWidget* parent = nullptr);
    explicit CQVGlintwellDlg(Environment environment, QWidget* parent = nullptr);
    // Waits for a running Load job to end; its remaining boxes are not shown.
    ~CQVGlintwellDlg() override;

    // Load (item 1002): starts the Load job unless one runs already.
    void OnLoad();
    bool IsLoadRunning() const { return m_session->IsRunning(); }
    // A command of the window menu; IDM_ABOUTBOX opens the About box, IDM_PUTBACK puts the
    // newest backup for the writer's type back (after a question naming its date).
    void OnSysCommand(unsigned nID);
    // The window menu: a separator, "&About Glintwell..." (command 16) and "&Put Back
    // Previous Picture..." (command 32).
    std::unique_ptr<QMenu> CreateSystemMenu();

    // --- The window as the Load session sees it; called on the window's thread.
    void ShowStatusText(const std::string& text) override;
    void ShowMessageBox(const std::string& text, const std::string& caption,
                        MessageIcon icon) override;
    std::string FileNameText() override;
    void ShowProgress(std::uint32_t blocksWritten, std::uint32_t blocksTotal) override;
    void HideProgress() override;
    void SetInputEnabled(bool enabled) override;
    void LoadEnded() override;
    QuestionAnswer AskQuestion(const std::string& text, const std::string& caption,
                               bool withCancel, QuestionAnswer defaultAnswer) override;
    // While the picture is erased and written, shutdown and sleep are held off where the
    // session's login manager offers it (the Load goes on without otherwise).
    void SetWritingPicture(bool writing) override;
    bool IsHoldingOffShutdown() const { return m_shutdownHoldOff && m_shutdownHoldOff->IsHeld(); }

    // The local file a drag carries (a file URL or a file URL's text; of several, the
    // first), or nothing.
    static std::optional<QString> DroppedFile(const QMimeData& data);

    // --- The window's parts.
    QLabel* Status() const { return m_status; }
    QLabel* Instructions() const { return m_instructions; }
    CGetFilenameControl& FileName() { return m_fileName; }
    QPushButton* LoadButton() const;
    QPushButton* QuitButton() const;
    QProgressBar* ProgressBar() const { return m_progress; }
    // The preview pane: the picture scaled to fit, or the reason as its text.
    QLabel* PreviewPane() const { return m_previewPane; }
    // The pixel format the preview is made in: 16-bit until a Load has identified a writer
    // that takes a picture, that writer's afterwards.
    std::uint32_t PreviewPixelFormat() const;
    const QIcon& Icon() const { return m_hIcon; }

signals:
    // A Load job has ended and the window takes input again.
    void LoadFinished();
    // The pane shows a new preview.
    void PreviewShown();

protected:
    bool OnInitDialog() override;
    bool DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A drag over the window or the field: accepted when it carries a local file, which a
    // drop puts in the field. True when the event was one of the drag's.
    bool HandleDrag(QEvent* event);
    void RequestPreview();
    void ShowPreview(const PreviewPicture& preview);

    Environment m_environment;
    QLabel* m_status = nullptr;
    CGetFilenameControl m_fileName;
    QLabel* m_instructions = nullptr;
    QIcon m_hIcon;
    QProgressBar* m_progress = nullptr;
    QPointer<QWidget> m_focusBeforeLoad;
    QLabel* m_previewPane = nullptr;
    QTimer* m_previewDelay = nullptr;
    // The preview's own file, used only by the maker's thread; the maker; and, while a Load
    // runs, the hold that keeps the maker off picture files.
    std::unique_ptr<PictureFile> m_previewFile;
    std::unique_ptr<PreviewMaker> m_preview;
    std::optional<PreviewMaker::FileHold> m_previewHold;
    std::unique_ptr<ShutdownHoldOff> m_shutdownHoldOff; // made at the first write
    // Last: it ends (and waits for its job) before the widgets go.
    std::unique_ptr<LoadSession> m_session;
};

} // namespace glintwell
