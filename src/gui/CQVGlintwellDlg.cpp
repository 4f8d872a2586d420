/*
 * Runs the main dialog and its one long job. The Load button locks the input and starts a worker
 * thread, which hands the dialog to the workflow; calls for status, messages, file name and
 * progress are posted to the window's thread, and the worker waits for each. At the end a queued
 * call joins the thread and unlocks the input. A mutex and a condition variable guard the closing
 * flag and the marks of finished calls, so that the destructor can free a waiting worker before
 * joining it.
 */
#include "CQVGlintwellDlg.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include "CAboutDlg.h"
#include "DDX_GetFilenameControl.h"
#include "DialogIds.h"
#include "DialogItems.h"
#include "GuiStrings.h"
#include "LoadWorkflow.h"
#include "PrefaultedBuffers.h"
#include "ModalRunner.h"
#include "ProgramIcon.h"
#include "ProgramVersion.h"
#include "SettingsStore.h"
#include "SystemFiles.h"
#include "UserSettings.h"

namespace glintwell {
namespace {

// The browse button's item identifier: all bits set, the same as the unnamed label's.
constexpr std::uint32_t kBrowseButtonId = 0xFFFFFFFF;

// Where the progress bar goes while the blocks are written, in dialog units: between the
// status line and the buttons.
const QRect kProgressUnits(60, 148, 200, 10);

ActivityLog::FolderLookup LogFolder(const std::optional<std::string>& folder) {
    // The lookup owns a copy of the folder, so it does not depend on the optional passed in.
    if (folder)
        return [folder = *folder] { return folder; };
    return platform::DocumentsFolder;
}

} // namespace

CQVGlintwellDlg::CQVGlintwellDlg(QWidget* parent) : CQVGlintwellDlg(Environment{}, parent) {}

// m_log is built from m_logFile and m_clock, and these members are initialised in the order of
// their declaration, so the class must declare both before it.
CQVGlintwellDlg::CQVGlintwellDlg(Environment environment, QWidget* parent)
    : CDialog(MainDialogTemplate(), parent), m_environment(std::move(environment)),
      m_clock(m_environment.clock != nullptr ? *m_environment.clock : Clock::System()),
      m_logFile(platform::NewLogFile()),
      m_log(*m_logFile, m_clock, LogFolder(m_environment.logFolder),
            platform::GetProductVersionText()),
      m_hIcon(ProgramIcon()) {}

CQVGlintwellDlg::~CQVGlintwellDlg() {
    // The worker uses the dialog and its log, so it has to end first. Without the flag it could
    // wait for this thread while this thread waits in join(). The job is not cut short: its
    // further calls to the window return at once and it runs to its end.
    if (m_worker.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(m_callMutex);
            m_bClosing = true;
        }
        m_callDone.notify_all();
        m_worker.join();
    }
}

std::unique_ptr<SettingsStore> CQVGlintwellDlg::OpenSettings() const {
    if (m_environment.openSettings)
        return m_environment.openSettings();
    return platform::NewUserSettings();
}

// Stops at the first item that fails, so later ones can stay unbound; the null tests in other
// methods allow for that.
bool CQVGlintwellDlg::DoDataExchange(CDataExchange* pDX) {
    if (!DDX_Control(pDX, IDC_STATUS, m_status))
        return false;
    if (!DDX_Control(pDX, IDC_INSTRUCTIONS, m_instructions))
        return false;
    return DDX_GetFilenameControl(pDX, IDC_FILENAME, m_fileName, kBrowseButtonId);
}

bool CQVGlintwellDlg::OnInitDialog() {
    // The first data exchange binds the controls; when it fails the dialog has ended, and
    // the rest still runs before the window goes.
    CDialog::OnInitDialog();

    setWindowIcon(m_hIcon);
    if (m_environment.simulatedWriter)
        setWindowTitle(windowTitle() + QStringLiteral(" (simulated writer)"));

    if (m_instructions != nullptr) {
        m_instructions->setText(
            QStringLiteral("\n\n") +
            QStringLiteral("Please select a JPEG picture to load in to your writer.\n") +
            QStringLiteral("This picture will be displayed when your writer is powered on."));
    }
    m_fileName.SetWindowText(QString::fromStdString(OpenSettings()->ReadSourceFile()));
    if (m_status != nullptr)
        m_status->setText(QStringLiteral(" "));

    if (QPushButton* load = LoadButton())
        connect(load, &QPushButton::clicked, this, &CQVGlintwellDlg::OnLoad);

    m_progress = new QProgressBar(this);
    m_progress->setGeometry(Units().ToPixels(kProgressUnits));
    m_progress->setTextVisible(true);
    m_progress->setFormat(QStringLiteral("%p%"));
    m_progress->hide();
    return true;
}

QPushButton* CQVGlintwellDlg::LoadButton() const {
    return qobject_cast<QPushButton*>(GetDlgItem(this, IDC_LOAD));
}

QPushButton* CQVGlintwellDlg::QuitButton() const {
    return qobject_cast<QPushButton*>(GetDlgItem(this, IDCANCEL));
}

std::unique_ptr<QMenu> CQVGlintwellDlg::CreateSystemMenu() {
    auto menu = std::make_unique<QMenu>(this);
    const std::optional<QString> about = LoadGuiString(IDS_ABOUTBOX);
    // Without this text the menu stays empty, and contextMenuEvent then shows nothing.
    if (about && !about->isEmpty()) {
        menu->addSeparator();
        QAction* item = menu->addAction(*about);
        item->setData(IDM_ABOUTBOX);
        connect(item, &QAction::triggered, this, [this] { OnSysCommand(IDM_ABOUTBOX); });
    }
    return menu;
}

void CQVGlintwellDlg::contextMenuEvent(QContextMenuEvent* event) {
    if (IsLoadRunning())
        return;
    const std::unique_ptr<QMenu> menu = CreateSystemMenu();
    if (!menu->isEmpty())
        menu->exec(event->globalPos());
}

void CQVGlintwellDlg::OnSysCommand(unsigned nID) {
    // The low four bits are ignored, as is usual for system commands: 0x0012 would count as
    // 0x0010.
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about(this);
        about.DoModal();
    }
}

void CQVGlintwellDlg::OnOK() {
    if (IsLoadRunning())
        return;
    CDialog::OnOK();
}

void CQVGlintwellDlg::OnCancel() {
    if (IsLoadRunning())
        return;
    CDialog::OnCancel();
}

// --- The Load command

void CQVGlintwellDlg::OnLoad() {
    if (IsLoadRunning() || IsEnded())
        return;
    SetInputEnabled(false);
    // Assigning to a thread that is still joinable would end the program; OnLoadEnded has joined
    // the previous one by now.
    m_worker = std::thread([this] {
        RunLoadJob();
        // Queued, because OnLoadEnded joins this very thread and touches widgets, so it must run
        // on the window's thread.
        QMetaObject::invokeMethod(
            this, [this] { OnLoadEnded(); }, Qt::QueuedConnection);
    });
}

void CQVGlintwellDlg::RunLoadJob() {
    // The job's own store, made and used on this thread only.
    const std::unique_ptr<SettingsStore> settings = OpenSettings();
    const std::unique_ptr<PictureFile> picture = platform::NewPictureFile();
    LoadWorkflow workflow(m_log, *settings, *picture, m_clock);
    workflow.SetAllocator(platform::PrefaultingAllocator());
    workflow.Run(*this);
}

void CQVGlintwellDlg::OnLoadEnded() {
    // The wait is short, since posting this call was the worker's last step.
    if (m_worker.joinable())
        m_worker.join();
    HideProgress();
    SetInputEnabled(true);
    emit LoadFinished();
}

void CQVGlintwellDlg::SetInputEnabled(bool enabled) {
    // Taken before anything is disabled, because a widget loses the focus when it is disabled.
    if (!enabled)
        m_focusBeforeLoad = focusWidget();
    for (QPushButton* button : {QuitButton(), LoadButton()}) {
        if (button != nullptr)
            button->setEnabled(enabled);
    }
    // The browse button follows the edit.
    if (QLineEdit* edit = m_fileName.GetSafeHwnd())
        edit->setEnabled(enabled);
    if (enabled) {
        unsetCursor();
        if (m_focusBeforeLoad != nullptr && m_focusBeforeLoad->isEnabled())
            m_focusBeforeLoad->setFocus(Qt::OtherFocusReason);
    } else {
        setCursor(Qt::BusyCursor);
    }
}

void CQVGlintwellDlg::HideProgress() {
    if (m_progress != nullptr)
        m_progress->hide();
}

// Runs `work` on the window's thread and returns once it is done, or false if the dialog closes
// first. On the window's thread itself it runs directly, as waiting there for a posted call would
// never end.
bool CQVGlintwellDlg::CallOnWindowThread(const std::function<void()>& work) {
    if (QThread::currentThread() == thread()) {
        work();
        return true;
    }
    // Shared, because a waiter released by closing may leave before the posted call is gone.
    auto done = std::make_shared<bool>(false);
    {
        const std::lock_guard<std::mutex> lock(m_callMutex);
        if (m_bClosing)
            return false;
    }
    QMetaObject::invokeMethod(
        this,
        [this, work, done] {
            // Runs without the lock, since a message box can stay open for long and the mutex is
            // needed elsewhere.
            work();
            {
                const std::lock_guard<std::mutex> lock(m_callMutex);
                *done = true;
            }
            m_callDone.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(m_callMutex);
    // The condition is tested before sleeping too, so a call that finished earlier is not missed.
    m_callDone.wait(lock, [&] { return *done || m_bClosing; });
    return *done;
}

void CQVGlintwellDlg::SetStatusText(const std::string& text) {
    // Held by the posted call itself, which may outlast the caller's `text` when the wait ends
    // early.
    auto shown = std::make_shared<QString>(QString::fromStdString(text));
    CallOnWindowThread([this, shown] {
        HideProgress();
        if (m_status != nullptr)
            m_status->setText(*shown);
    });
}

void CQVGlintwellDlg::ShowMessage(const std::string& text, const std::string& caption,
                                  MessageIcon icon) {
    auto message = std::make_shared<std::pair<QString, QString>>(QString::fromStdString(text),
                                                                 QString::fromStdString(caption));
    CallOnWindowThread([this, message, icon] {
        HideProgress();
        QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                        message->second, message->first, QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText); // a file name is shown as it is
        // The worker, and with it the job, stands still until the message is answered.
        RunModal(box);
    });
}

// Gives an empty name if the dialog closes before the edit is read.
std::string CQVGlintwellDlg::ReadFileName() {
    auto name = std::make_shared<std::string>();
    CallOnWindowThread([this, name] { *name = m_fileName.GetWindowText().toStdString(); });
    return *name;
}

void CQVGlintwellDlg::ReportProgress(std::uint32_t blocksWritten, std::uint32_t blocksTotal) {
    CallOnWindowThread([this, blocksWritten, blocksTotal] {
        if (m_progress == nullptr || blocksTotal == 0)
            return;
        const auto clamp = [](std::uint32_t v) {
            return static_cast<int>(std::min<std::uint32_t>(v, 0x7FFFFFFF));
        };
        m_progress->setRange(0, clamp(blocksTotal));
        // The bar counts in int, so both values are capped at its maximum, and the blocks written
        // never exceed the total: 50 of 200 shows 25%, and 5 of 4 shows 100%.
        m_progress->setValue(clamp(std::min(blocksWritten, blocksTotal)));
        m_progress->show();
    });
}

} // namespace glintwell
