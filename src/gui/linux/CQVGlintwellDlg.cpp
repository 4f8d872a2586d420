#include "CQVGlintwellDlg.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QImage>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "CAboutDlg.h"
#include "DDX_GetFilenameControl.h"
#include "DialogIds.h"
#include "DialogItems.h"
#include "GuiStrings.h"
#include "LogindInhibitor.h"
#include "ModalRunner.h"
#include "PrefaultedBuffers.h"
#include "PreviewScale.h"
#include "ProgramIcon.h"
#include "ProgramVersion.h"
#include "SettingsStore.h"
#include "SplashImage.h"
#include "SystemFiles.h"
#include "SystemParts.h"
#include "UserSettings.h"

namespace glintwell {
namespace {

// The browse button's item identifier: all bits set, the same as the unnamed label's.
constexpr std::uint32_t kBrowseButtonId = 0xFFFFFFFF;

// Where the progress bar goes while the blocks are written, in dialog units: between the
// status line and the buttons.
const QRect kProgressUnits(60, 148, 200, 10);

// The preview pane, in dialog units: right of the template's controls, the dialog grown to
// hold it; 5:3 like the writer's 800 x 480 screen.
const QRect kPreviewUnits(322, 10, 190, 114);
constexpr int kGrownWidthUnits = 520;

LoadSession::Environment WithHomeFolder(LoadSession::Environment environment) {
    if (environment.homeFolder.empty())
        environment.homeFolder = QDir::homePath().toStdString();
    return environment;
}

} // namespace

CQVGlintwellDlg::CQVGlintwellDlg(QWidget* parent) : CQVGlintwellDlg(Environment{}, parent) {}

CQVGlintwellDlg::CQVGlintwellDlg(Environment environment, QWidget* parent)
    : CDialog(MainDialogTemplate(), parent), m_environment(std::move(environment)),
      m_hIcon(ProgramIcon()),
      m_session(std::make_unique<LoadSession>(
          *this,
          [this](std::function<void()> task) {
              QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
          },
          WithHomeFolder(m_environment),
          SystemParts(m_environment.simulatedWriter.has_value()))) {
    setAcceptDrops(true);
}

CQVGlintwellDlg::~CQVGlintwellDlg() {
    // The job's further calls are answered without the window; wait for it to end. Then
    // the preview maker, which shows nothing once it is gone.
    m_session.reset();
    m_previewHold.reset();
    m_preview.reset();
}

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
    m_fileName.SetWindowText(QString::fromStdString(
        m_environment.picture ? *m_environment.picture : m_session->OpenSettings()->ReadSourceFile()));
    if (QLineEdit* edit = m_fileName.GetSafeHwnd())
        edit->installEventFilter(this); // drops on the field, Enter in it
    if (m_status != nullptr)
        m_status->setText(QStringLiteral(" "));

    if (QPushButton* load = LoadButton())
        connect(load, &QPushButton::clicked, this, &CQVGlintwellDlg::OnLoad);

    m_progress = new QProgressBar(this);
    m_progress->setGeometry(Units().ToPixels(kProgressUnits));
    m_progress->setTextVisible(true);
    m_progress->setFormat(QStringLiteral("%p%"));
    m_progress->hide();

    // The preview pane, the dialog grown to hold it; the template's controls stay as they
    // are, and the pane takes no focus.
    setFixedSize(Units().ToPixels(QSize(kGrownWidthUnits, Template().units.height())));
    m_previewPane = new QLabel(this);
    m_previewPane->setGeometry(Units().ToPixels(kPreviewUnits));
    m_previewPane->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_previewPane->setAlignment(Qt::AlignCenter);
    m_previewPane->setWordWrap(true);
    m_previewPane->setFocusPolicy(Qt::NoFocus);
    m_previewPane->show();
    m_previewDelay = new QTimer(this);
    m_previewDelay->setSingleShot(true);
    m_previewDelay->setInterval(m_environment.previewDelay);
    connect(m_previewDelay, &QTimer::timeout, this, &CQVGlintwellDlg::RequestPreview);
    m_previewFile = platform::NewPictureFile();
    m_preview = std::make_unique<PreviewMaker>(
        *m_previewFile,
        [this](std::function<void()> task) {
            QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
        },
        [this](const PreviewPicture& preview) { ShowPreview(preview); });
    if (QLineEdit* edit = m_fileName.GetSafeHwnd())
        connect(edit, &QLineEdit::textChanged, m_previewDelay, qOverload<>(&QTimer::start));
    RequestPreview();
    return true;
}

std::uint32_t CQVGlintwellDlg::PreviewPixelFormat() const {
    return m_session->WriterPixelFormat().value_or(kPixelFormat16Bit);
}

void CQVGlintwellDlg::RequestPreview() {
    if (m_preview == nullptr)
        return;
    m_previewDelay->stop();
    m_preview->Request(m_session->PictureName(m_fileName.GetWindowText().toStdString()),
                       PreviewPixelFormat(), m_session->Fit());
}

void CQVGlintwellDlg::ShowPreview(const PreviewPicture& preview) {
    if (m_previewPane == nullptr)
        return;
    const QRect inside = m_previewPane->contentsRect();
    const PreviewPicture scaled =
        ScaleForPane(preview, static_cast<std::uint32_t>(std::max(inside.width() - 2, 1)),
                     static_cast<std::uint32_t>(std::max(inside.height() - 2, 1)));
    if (!preview.usable || scaled.width == 0 || scaled.height == 0) {
        m_previewPane->setPixmap(QPixmap());
        m_previewPane->setText(QString::fromStdString(preview.reason));
    } else {
        const QImage image(scaled.rgb.data(), static_cast<int>(scaled.width),
                           static_cast<int>(scaled.height), static_cast<int>(scaled.width * 3),
                           QImage::Format_RGB888);
        m_previewPane->setPixmap(QPixmap::fromImage(image)); // a deep copy
    }
    emit PreviewShown();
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
    if (about && !about->isEmpty()) {
        menu->addSeparator();
        QAction* item = menu->addAction(*about);
        item->setData(IDM_ABOUTBOX);
        connect(item, &QAction::triggered, this, [this] { OnSysCommand(IDM_ABOUTBOX); });
    }
    if (const std::optional<QString> putBack = LoadGuiString(IDS_PUTBACK)) {
        QAction* item = menu->addAction(*putBack);
        item->setData(IDM_PUTBACK);
        connect(item, &QAction::triggered, this, [this] { OnSysCommand(IDM_PUTBACK); });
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
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about(this);
        about.DoModal();
    }
    // A backup for the connected writer's type, newest first, after the user's yes.
    if ((nID & 0xFFF0) == IDM_PUTBACK && !IsLoadRunning())
        m_session->StartRestore();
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

// --- The keyboard and drops

void CQVGlintwellDlg::keyPressEvent(QKeyEvent* event) {
    // Enter in the file-name field loads the picture it names, as Load does; everywhere
    // else Enter keeps its dialog meaning (the focused button).
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    QLineEdit* edit = m_fileName.GetSafeHwnd();
    if (enter && modifiers == Qt::NoModifier && edit != nullptr && focusWidget() == edit) {
        event->accept();
        // A held key's repeats start nothing: they would dismiss the result's box and start
        // the next Load, erasing the writer again.
        if (!event->isAutoRepeat())
            OnLoad();
        return;
    }
    CDialog::keyPressEvent(event);
}

std::optional<QString> CQVGlintwellDlg::DroppedFile(const QMimeData& data) {
    QList<QUrl> urls = data.urls();
    if (urls.isEmpty() && data.hasText()) {
        // Some file managers hand a file URL as plain text.
        const QString text = data.text().trimmed();
        const QString first = text.section(QLatin1Char('\n'), 0, 0).trimmed();
        if (first.startsWith(QStringLiteral("file:")))
            urls.append(QUrl(first));
    }
    if (urls.isEmpty() || !urls.front().isLocalFile())
        return std::nullopt;
    const QString path = urls.front().toLocalFile();
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

bool CQVGlintwellDlg::HandleDrag(QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!IsLoadRunning() && DroppedFile(*drag->mimeData())) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const std::optional<QString> file = DroppedFile(*drop->mimeData());
        if (IsLoadRunning() || !file) {
            drop->ignore();
            return true;
        }
        m_fileName.SetWindowText(*file);
        if (QLineEdit* edit = m_fileName.GetSafeHwnd())
            edit->setFocus(Qt::OtherFocusReason);
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        return true;
    }
    default:
        return false;
    }
}

void CQVGlintwellDlg::dragEnterEvent(QDragEnterEvent* event) {
    HandleDrag(event);
}

void CQVGlintwellDlg::dragMoveEvent(QDragMoveEvent* event) {
    HandleDrag(event);
}

void CQVGlintwellDlg::dropEvent(QDropEvent* event) {
    HandleDrag(event);
}

bool CQVGlintwellDlg::eventFilter(QObject* watched, QEvent* event) {
    // A file dropped on the field replaces its text with the file's path instead of
    // inserting the file's URL.
    if (watched == m_fileName.GetSafeHwnd() && HandleDrag(event))
        return true;
    return CDialog::eventFilter(watched, event);
}

// --- The Load command

void CQVGlintwellDlg::OnLoad() {
    if (IsEnded())
        return;
    m_session->Start();
}

void CQVGlintwellDlg::LoadEnded() {
    // The preview may read pictures again, now in the format of the writer just found.
    m_previewHold.reset();
    RequestPreview();
    emit LoadFinished();
}

void CQVGlintwellDlg::SetInputEnabled(bool enabled) {
    if (!enabled) {
        m_focusBeforeLoad = focusWidget();
        // The Load opens its picture letting no one else in: the preview keeps off files.
        if (m_preview != nullptr && !m_previewHold)
            m_previewHold.emplace(m_preview->HoldFiles());
    }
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

void CQVGlintwellDlg::SetWritingPicture(bool writing) {
    if (writing && !m_shutdownHoldOff) {
        m_shutdownHoldOff =
            m_environment.newShutdownHoldOff
                ? m_environment.newShutdownHoldOff()
                : std::make_unique<platform::LogindInhibitor>(platform::NewSystemLoginManager());
    }
    if (!m_shutdownHoldOff)
        return;
    if (writing)
        m_shutdownHoldOff->Hold();
    else
        m_shutdownHoldOff->Release();
}

void CQVGlintwellDlg::HideProgress() {
    if (m_progress != nullptr)
        m_progress->hide();
}

void CQVGlintwellDlg::ShowStatusText(const std::string& text) {
    if (m_status != nullptr)
        m_status->setText(QString::fromStdString(text));
}

void CQVGlintwellDlg::ShowMessageBox(const std::string& text, const std::string& caption,
                                     MessageIcon icon) {
    QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText); // a file name is shown as it is
    RunModal(box);
}

std::string CQVGlintwellDlg::FileNameText() {
    return m_fileName.GetWindowText().toStdString();
}

QuestionAnswer CQVGlintwellDlg::AskQuestion(const std::string& text, const std::string& caption,
                                            bool withCancel, QuestionAnswer defaultAnswer) {
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (withCancel)
        buttons |= QMessageBox::Cancel;
    QMessageBox box(QMessageBox::Question, QString::fromStdString(caption),
                    QString::fromStdString(text), buttons, this);
    box.setDefaultButton(defaultAnswer == QuestionAnswer::Yes ? QMessageBox::Yes
                         : defaultAnswer == QuestionAnswer::Cancel && withCancel
                             ? QMessageBox::Cancel
                             : QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    const int answer = RunModal(box);
    if (answer == QMessageBox::Yes)
        return QuestionAnswer::Yes;
    if (answer == QMessageBox::No || !withCancel)
        return QuestionAnswer::No;
    return QuestionAnswer::Cancel;
}

void CQVGlintwellDlg::ShowProgress(std::uint32_t blocksWritten, std::uint32_t blocksTotal) {
    if (m_progress == nullptr || blocksTotal == 0)
        return;
    const auto clamp = [](std::uint32_t v) {
        return static_cast<int>(std::min<std::uint32_t>(v, 0x7FFFFFFF));
    };
    m_progress->setRange(0, clamp(blocksTotal));
    m_progress->setValue(clamp(std::min(blocksWritten, blocksTotal)));
    m_progress->show();
}

} // namespace glintwell
