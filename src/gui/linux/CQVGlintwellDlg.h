#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QDialog>
#include <QIcon>
#include <QPointer>

#include "CGetFilenameControl.h"
#include "Clock.h"
#include "LoadSession.h"
#include "LoadSessionWindow.h"
#include "PreviewMaker.h"
#include "ShutdownHoldOff.h"
#include "StatusLine.h"

class QComboBox;
class QKeyEvent;
class QLabel;
class QMenu;
class QRadioButton;
class QMimeData;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;

namespace glintwell {

class SettingsStore;

// The program's window: what the program does, the picture's file name with its browse
// button, Load and Quit, the status line, and beside them a pane that shows what the writer
// would show if the field's picture were loaded (or why it cannot be), made off the
// window's thread shortly after the field changes. The focus starts in the field. Enter
// never ends the window: it presses the focused button, and anywhere else it loads, as in
// the field; Escape, closing the window and Quit end it. Load runs the Load job through
// the window's Load session; meanwhile the window takes no input but keeps painting, shows
// each status text, a progress bar while the blocks are written and the job's boxes one
// after the other. A picture file dropped on the window puts its path in the field. Below
// the pane, how the picture is laid on the screen ("Whole picture" or "Fill the screen")
// and the margins' colour; a change is remembered and previewed at once. The window's menu
// (its Menu button, Shift+F10, the Menu key, a right click) holds the About box, Put Back
// Previous Picture and Save Problem Report. Every control is named for screen readers, the
// status line's texts and the progress are announced, and the pane says what it shows.
class CQVGlintwellDlg : public QDialog, public LoadSessionWindow {
    Q_OBJECT
public:
    // Where the window keeps its things (see LoadSession::Environment; defaults: the system
    // clock, the user's settings store, the activity log in the user's Documents folder,
    // the real writer), and the picture the program was given to open.
    struct Environment : LoadSession::Environment {
        // Put in the field instead of the remembered file name (not loaded); the name's
        // bytes as the system gave them.
        std::optional<std::string> picture;
        // How long the field must rest before its picture is previewed.
        std::chrono::milliseconds previewDelay{250};
        // Makes what holds off shutdown and sleep while the picture is erased and written,
        // when first needed; default: logind's inhibitor lock over the system bus, and the
        // desktop's hold on logout over the session bus.
        std::function<std::unique_ptr<ShutdownHoldOff>()> newShutdownHoldOff;
    };

    explicit CQVGlintwellDlg(QWidget* parent = nullptr);
    explicit CQVGlintwellDlg(Environment environment, QWidget* parent = nullptr);
    // Waits for a running Load job to end; its remaining boxes are not shown.
    ~CQVGlintwellDlg() override;

    // Starts the Load job unless one runs already or the field is blank.
    void OnLoad();
    bool IsLoadRunning() const { return m_session->IsRunning(); }
    // The About box, modally.
    void ShowAbout();
    // Puts a backup for the writer's type back, chosen by its picture (PutBackDlg).
    void PutBack();
    // Asks where to save a problem report (the Documents folder's glintwell-report.txt
    // offered) and saves it there; a save that fails says why in a box.
    void SaveReport();
    // The window's menu: "&About Glintwell...", "&Put Back Previous Picture..." and
    // "Save Problem &Report...".
    std::unique_ptr<QMenu> CreateWindowMenu();
    // The window's own menu, as its menu button, Shift+F10, the Menu key and a right click
    // open it.
    QMenu* WindowMenu() const { return m_windowMenu; }
    QToolButton* MenuButton() const { return m_menuButton; }
    // Opens the window's menu beneath the focused control (Shift+F10, the Menu key).
    void OpenWindowMenu();

    // --- The window as the Load session sees it; called on the window's thread.
    void ShowStatusText(const std::string& text) override;
    void ShowMessageBox(const std::string& text, const std::string& caption,
                        MessageIcon icon) override;
    std::string FileNameText() override;
    void ShowProgress(std::uint32_t blocksWritten, std::uint32_t blocksTotal) override;
    void HideProgress() override;
    void SetInputEnabled(bool enabled) override;
    void LoadEnded() override;
    QuestionAnswer AskQuestion(const std::string& text, const std::string& caption, bool withCancel,
                               QuestionAnswer defaultAnswer) override;
    // Put Back's chooser (PutBackDlg), modally; nothing when cancelled.
    std::optional<std::size_t> ChooseBackup(const std::vector<BackupChoice>& choices) override;
    // While the picture is erased and written, shutdown and sleep are held off where the
    // session's login manager offers it, and logout where the desktop does (the Load goes
    // on without otherwise).
    void SetWritingPicture(bool writing) override;
    bool IsHoldingOffShutdown() const { return m_shutdownHoldOff && m_shutdownHoldOff->IsHeld(); }

    // The local file a drag carries (a file URL or a file URL's text; of several, the
    // first) as the bytes of its name, or nothing.
    static std::optional<std::string> DroppedFile(const QMimeData& data);

    // --- The window's parts.
    StatusLine* Status() const { return m_status; }
    QLabel* Instructions() const { return m_instructions; }
    CGetFilenameControl& FileName() { return *m_fileName; }
    QPushButton* LoadButton() const { return m_load; }
    QPushButton* QuitButton() const { return m_quit; }
    QProgressBar* ProgressBar() const { return m_progress; }
    // The preview pane: the picture scaled to fit, or the reason (or "Reading...") as text.
    QLabel* PreviewPane() const { return m_previewPane; }
    // How the picture is laid on the screen, and the margins' colour: "Black", "White",
    // "From the picture's edge", a colour picked earlier (as #RRGGBB) and "Other colour...",
    // which asks for one.
    QRadioButton* WholePictureButton() const { return m_fitWhole; }
    QRadioButton* FillScreenButton() const { return m_fitFill; }
    QComboBox* MarginColourBox() const { return m_margin; }
    // How the colours are cut to the writer's levels: "Off", "Ordered pattern" or "Error
    // diffusion".
    QComboBox* SmoothGradientsBox() const { return m_dither; }
    // The pixel format the preview is made in: 16-bit until a Load has identified a writer
    // that takes a picture, that writer's afterwards.
    std::uint32_t PreviewPixelFormat() const;
    const QIcon& Icon() const { return m_hIcon; }

    // The program is being ended (SIGTERM, SIGHUP: the session ends, `kill`). Idle, the
    // window closes as Quit closes it. While a job runs, the job stops before the erase or,
    // once the erase has begun, writes the whole picture; no box is shown from now on (a
    // question open is answered No) and the window closes when the job has ended.
    void EndProgram();
    bool IsEnding() const { return m_ending; }

    // Escape and closing the window end it, except while a job runs.
    void reject() override;
    void setVisible(bool visible) override;

signals:
    // A Load job has ended and the window takes input again.
    void LoadFinished();
    // The pane shows a new preview.
    void PreviewShown();

protected:
    // Asks for a margin colour, starting from `current`: the colour dialog; nothing when
    // cancelled.
    virtual std::optional<MarginColour> AskOtherColour(const MarginColour& current);
    // Asks where to save the problem report, offering `suggested`: the save dialog; nothing
    // when cancelled. The name's bytes as the system takes them.
    virtual std::optional<std::string> AskReportFileName(const std::string& suggested);
    // Shows the problem report as it will be saved (ReportPreviewDlg); true for Save.
    virtual bool ConfirmReport(const std::string& text);

    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    static bool IsEnterKey(const QKeyEvent& key);
    // Enter: presses the focused button; anywhere else, Load (when there is a name to load).
    void EnterPressed(const QKeyEvent& key);
    // The completion list has a folder highlighted.
    bool CompletionTakesEnter() const;
    void BuildWindow();
    // A drag over the window or the field: accepted when it carries a local file, which a
    // drop puts in the field. True when the event was one of the drag's.
    bool HandleDrag(QEvent* event);
    void OnFileNameChanged();
    void UpdateLoadButton();
    void RequestPreview();
    void ShowPreview(const PreviewPicture& preview);
    // The picture, scaled to the pane as it is now, or its reason.
    void ShowScaled(const PreviewPicture& preview);
    void ShowPreviewText(const QString& text);
    // What the pane shows, for screen readers: "Preview: the picture as your writer will
    // show it, whole picture on black margins" and the like.
    static QString PreviewDescription(const FitChoice& choice);
    // Speaks `text` through the status line.
    void AnnounceStatus(const QString& text);
    Clock& WindowClock() const;
    void RefuseName(const QString& shownName);
    // The fit, colour and dither controls as the session's choice has them.
    void ShowFitChoice();
    void OnFitModeToggled();
    void OnMarginActivated(int index);
    bool IsOtherColourShown() const;
    // Notes how the Margins list moves: keys and the wheel on the closed list pass over
    // "Other colour...", the open list chooses it. True for the list's events.
    bool WatchMarginList(QObject* watched, QEvent* event);
    void OnDitherActivated(int index);
    // Remembers `choice` and previews the field's picture with it at once.
    void ChooseFit(const FitChoice& choice);

    Environment m_environment;
    QIcon m_hIcon;
    QLabel* m_instructions = nullptr;
    CGetFilenameControl* m_fileName = nullptr;
    StatusLine* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_load = nullptr;
    QPushButton* m_quit = nullptr;
    QLabel* m_previewPane = nullptr;
    QRadioButton* m_fitWhole = nullptr;
    QRadioButton* m_fitFill = nullptr;
    QComboBox* m_margin = nullptr;
    QComboBox* m_dither = nullptr;
    QMenu* m_windowMenu = nullptr;
    QToolButton* m_menuButton = nullptr;
    QWidget* m_marginPopup = nullptr; // the Margins list's open list
    bool m_marginByKeys = false;      // the Margins list's next change comes from keys on it
    QTimer* m_previewDelay = nullptr;
    std::optional<PreviewPicture> m_shownPreview; // the picture the pane shows, unscaled
    QPointer<QWidget> m_focusBeforeLoad;
    // The preview's own file, used only by the maker's thread; the maker; and, while a Load
    // runs, the hold that keeps the maker off picture files.
    std::unique_ptr<PictureFile> m_previewFile;
    std::unique_ptr<PreviewMaker> m_preview;
    std::optional<PreviewMaker::FileHold> m_previewHold;
    std::unique_ptr<ShutdownHoldOff> m_shutdownHoldOff; // made at the first write
    bool m_ending = false; // EndProgram was called
    bool m_announcePreview = false; // the next preview is spoken
    bool m_nameChosenWhole = false; // the field's next change puts a whole name in
    Clock::TimePoint m_lastAnnouncement{};
    // Last: it ends (and waits for its job) before the widgets go.
    std::unique_ptr<LoadSession> m_session;
};

} // namespace glintwell
