#include "CQVGlintwellDlg.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "CAboutDlg.h"
#include "HoldOffGroup.h"
#include "LogindInhibitor.h"
#include "LogoutInhibitor.h"
#include "ModalRunner.h"
#include "PrefaultedBuffers.h"
#include "PreviewScale.h"
#include "ProblemReport.h"
#include "ProgramIcon.h"
#include "PutBackDlg.h"
#include "ProgramVersion.h"
#include "ReportPreviewDlg.h"
#include "SettingsStore.h"
#include "SplashImage.h"
#include "StatusLine.h"
#include "SystemFiles.h"
#include "SystemParts.h"
#include "UserSettings.h"
#include "WindowTexts.h"

namespace glintwell {
namespace {

LoadSession::Environment WithHomeFolder(LoadSession::Environment environment) {
    if (environment.homeFolder.empty())
        environment.homeFolder = QDir::homePath().toStdString();
    return environment;
}

// What an item of the margin colour box stands for: its data is one of these or "#RRGGBB".
const QString kBlackItem = QStringLiteral("black");
const QString kWhiteItem = QStringLiteral("white");
const QString kEdgeItem = QStringLiteral("edge");
const QString kOtherItem = QStringLiteral("other");

QLabel* CentredLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

CQVGlintwellDlg::CQVGlintwellDlg(QWidget* parent) : CQVGlintwellDlg(Environment{}, parent) {}

CQVGlintwellDlg::CQVGlintwellDlg(Environment environment, QWidget* parent)
    : QDialog(parent), m_environment(std::move(environment)), m_hIcon(ProgramIcon()),
      m_session(std::make_unique<LoadSession>(
          *this,
          [this](std::function<void()> task) {
              QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
          },
          WithHomeFolder(m_environment), SystemParts(m_environment.simulatedWriter.has_value()))) {
    BuildWindow();
}

CQVGlintwellDlg::~CQVGlintwellDlg() {
    // The job's further calls are answered without the window; wait for it to end. Then
    // the preview maker, which shows nothing once it is gone.
    m_session.reset();
    m_previewHold.reset();
    m_preview.reset();
}

void CQVGlintwellDlg::BuildWindow() {
    setWindowTitle(m_environment.simulatedWriter ? QStringLiteral("Glintwell (simulated writer)")
                                                 : QStringLiteral("Glintwell"));
    setWindowIcon(m_hIcon);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setAcceptDrops(true);

    m_quit = new QPushButton(QStringLiteral("&Quit"), this);
    m_instructions = CentredLabel(
        QStringLiteral("\n\n") +
            QStringLiteral("Please select a JPEG picture to load in to your writer.\n") +
            QStringLiteral("This picture will be displayed when your writer is powered on."),
        this);
    QLabel* selected = CentredLabel(QStringLiteral("Selected JPEG &File"), this);
    m_load = new QPushButton(QStringLiteral("&Load"), this);
    m_status = new StatusLine(this);
    m_status->ShowText(QStringLiteral(" "));
    m_fileName = new CGetFilenameControl(this);
    m_fileName->SetHomeFolder(QString::fromStdString(m_session->Env().homeFolder));
    // The field is named by its label (the label reports the field as the one it labels);
    // the browse button by what it does, its "..." staying as it is.
    selected->setBuddy(m_fileName->Edit());
    m_fileName->Edit()->setAccessibleName(QStringLiteral("Selected JPEG File"));
    m_fileName->BrowseButton()->setAccessibleName(QStringLiteral("Browse"));
    m_fileName->BrowseButton()->setShortcut(QKeySequence(Qt::ALT | Qt::Key_B));
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(true);
    m_progress->setFormat(QStringLiteral("%p%"));
    m_progress->setRange(0, 100); // in percent, as it is shown and spoken
    m_progress->setAccessibleName(QStringLiteral("Writing the picture"));
    // Hidden between jobs without the rest of the window moving.
    QSizePolicy keep = m_progress->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_progress->setSizePolicy(keep);
    m_progress->hide();
    m_previewPane = new QLabel(this);
    m_previewPane->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_previewPane->setAlignment(Qt::AlignCenter);
    m_previewPane->setWordWrap(true);
    m_previewPane->setTextFormat(Qt::PlainText);
    m_previewPane->setFocusPolicy(Qt::NoFocus);
    m_previewPane->setMinimumSize(250, 150); // 5:3, like the writer's 800 x 480 screen
    m_previewPane->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_previewPane->installEventFilter(this); // a new size scales the picture again

    // No button is ever the default one (a button would otherwise become it once it has
    // had the focus, and Enter anywhere would press it): Enter presses the focused button,
    // and anywhere else it does what it does in the field (keyPressEvent).
    for (QPushButton* button :
         {m_quit, m_load, static_cast<QPushButton*>(m_fileName->BrowseButton())}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    // The window's menu, where everyone can see it is there; Shift+F10, the Menu key and a
    // right click open it too.
    m_windowMenu = CreateWindowMenu().release(); // the window's child
    m_menuButton = new QToolButton(this);
    m_menuButton->setText(QStringLiteral("Men&u"));
    m_menuButton->setAccessibleName(QStringLiteral("Menu"));
    m_menuButton->setToolTip(
        QStringLiteral("About, Put Back Previous Picture, Save Problem Report"));
    m_menuButton->setMenu(m_windowMenu);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setFocusPolicy(Qt::StrongFocus);
    for (const QKeySequence& keys :
         {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, &CQVGlintwellDlg::OpenWindowMenu);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_load);
    buttons->addSpacing(12);
    buttons->addWidget(m_quit);
    buttons->addStretch();
    buttons->addWidget(m_menuButton);

    auto* field = new QHBoxLayout;
    field->addSpacing(24);
    field->addWidget(m_fileName, 1);
    field->addSpacing(24);

    auto* controls = new QVBoxLayout;
    controls->addWidget(m_instructions);
    controls->addSpacing(8);
    controls->addWidget(selected);
    controls->addLayout(field);
    controls->addSpacing(8);
    controls->addWidget(m_status);
    controls->addWidget(m_progress);
    controls->addStretch();
    controls->addLayout(buttons);

    // The fit buttons in a group named for what they choose.
    auto* fitGroup = new QGroupBox(QStringLiteral("Picture on the screen"), this);
    m_fitWhole = new QRadioButton(QStringLiteral("&Whole picture"), fitGroup);
    m_fitFill = new QRadioButton(QStringLiteral("Fill the &screen"), fitGroup);
    m_margin = new QComboBox(this);
    m_margin->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    QLabel* marginLabel = new QLabel(QStringLiteral("&Margins:"), this);
    marginLabel->setBuddy(m_margin);

    auto* fit = new QHBoxLayout(fitGroup);
    fit->addWidget(m_fitWhole);
    fit->addWidget(m_fitFill);
    fit->addStretch();
    auto* margin = new QHBoxLayout;
    margin->addWidget(marginLabel);
    margin->addWidget(m_margin);
    margin->addStretch();
    m_dither = new QComboBox(this);
    m_dither->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_dither->addItem(QStringLiteral("Off"), QString::fromStdString(DitherModeText(DitherMode::kNone)));
    m_dither->addItem(QStringLiteral("Ordered pattern"),
                      QString::fromStdString(DitherModeText(DitherMode::kOrdered)));
    m_dither->addItem(QStringLiteral("Error diffusion"),
                      QString::fromStdString(DitherModeText(DitherMode::kDiffuse)));
    m_dither->setToolTip(QStringLiteral(
        "Mixes neighbouring shades so that gradients show no bands on the writer's screen"));
    QLabel* ditherLabel = new QLabel(QStringLiteral("Smooth &gradients:"), this);
    ditherLabel->setBuddy(m_dither);
    auto* dither = new QHBoxLayout;
    dither->addWidget(ditherLabel);
    dither->addWidget(m_dither);
    dither->addStretch();

    auto* preview = new QVBoxLayout;
    preview->addWidget(m_previewPane, 1);
    preview->addWidget(fitGroup);
    preview->addLayout(margin);
    preview->addLayout(dither);

    auto* window = new QHBoxLayout(this);
    window->addLayout(controls, 3);
    window->addLayout(preview, 2);

    // The template's tab order: Quit, Load, the field, its browse button.
    setTabOrder(m_quit, m_load);
    setTabOrder(m_load, m_fileName->Edit());
    setTabOrder(m_fileName->Edit(), m_fileName->BrowseButton());
    setTabOrder(m_fileName->BrowseButton(), m_fitWhole);
    setTabOrder(m_fitWhole, m_fitFill);
    setTabOrder(m_fitFill, m_margin);
    setTabOrder(m_margin, m_dither);
    setTabOrder(m_dither, m_quit);
    setTabOrder(m_load, m_menuButton);

    connect(m_load, &QPushButton::clicked, this, &CQVGlintwellDlg::OnLoad);
    connect(m_quit, &QPushButton::clicked, this, &CQVGlintwellDlg::reject);
    connect(m_fileName, &CGetFilenameControl::nameRefused, this, &CQVGlintwellDlg::RefuseName);
    ShowFitChoice(); // the remembered choice, before its changes are listened to
    connect(m_fitFill, &QRadioButton::toggled, this, &CQVGlintwellDlg::OnFitModeToggled);
    connect(m_margin, &QComboBox::activated, this, &CQVGlintwellDlg::OnMarginActivated);
    m_margin->installEventFilter(this);
    m_dither->installEventFilter(this);
    m_marginPopup = m_margin->view()->window();
    m_marginPopup->installEventFilter(this);
    connect(m_dither, &QComboBox::activated, this, &CQVGlintwellDlg::OnDitherActivated);
    m_fileName->Edit()->installEventFilter(this); // Enter and drops in the field
    // Enter while the completion list is open, before the list takes it.
    m_fileName->Completer()->popup()->installEventFilter(this);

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

    if (m_environment.picture)
        m_fileName->SetFileName(*m_environment.picture);
    else
        m_fileName->SetWindowText(
            QString::fromStdString(m_session->OpenSettings()->ReadSourceFile()));
    connect(m_fileName, &CGetFilenameControl::textChanged, this,
            &CQVGlintwellDlg::OnFileNameChanged);
    UpdateLoadButton();
    RequestPreview();

    // The focus starts in the field: Enter loads the picture it names (one the program was
    // opened with is in it already).
    m_fileName->Edit()->setFocus(Qt::OtherFocusReason);
}

std::uint32_t CQVGlintwellDlg::PreviewPixelFormat() const {
    return m_session->WriterPixelFormat().value_or(kPixelFormat16Bit);
}

// --- The field and the preview

void CQVGlintwellDlg::OnFileNameChanged() {
    UpdateLoadButton();
    // What the status line said was about the name before (a saved report, a Load's end).
    if (!IsLoadRunning())
        m_status->ShowText(QStringLiteral(" "));
    // A name typed is not spoken back at each pause; one that is put in whole is.
    m_announcePreview = !m_fileName->Edit()->hasFocus() || m_nameChosenWhole;
    m_nameChosenWhole = false;
    // No verdict of the earlier name stays beside the new one, nor arrives while the field
    // rests (the timer runs).
    ShowPreviewText(QString::fromLatin1(kPreviewReadingText));
    m_previewDelay->start();
}

void CQVGlintwellDlg::UpdateLoadButton() {
    m_load->setEnabled(!IsLoadRunning() && !IsBlankFileName(m_fileName->FileName()));
}

void CQVGlintwellDlg::RequestPreview() {
    if (m_preview == nullptr)
        return;
    m_previewDelay->stop();
    ShowPreviewText(QString::fromLatin1(kPreviewReadingText));
    m_preview->Request(m_session->PictureName(m_fileName->FileName()), PreviewPixelFormat(),
                       m_session->Fit());
}

void CQVGlintwellDlg::ShowPreviewText(const QString& text) {
    m_shownPreview.reset();
    m_previewPane->setPixmap(QPixmap());
    m_previewPane->setText(text);
    m_previewPane->setAccessibleName(QStringLiteral("Preview: ") + text);
}

QString CQVGlintwellDlg::PreviewDescription(const FitChoice& choice) {
    QString text = QStringLiteral("Preview: the picture as your writer will show it, ");
    if (choice.mode == FitMode::kFill) {
        text += QStringLiteral("filling the screen");
    } else {
        text += QStringLiteral("whole picture on ");
        const std::string colour = MarginColourText(choice.margin);
        if (choice.margin.from_edge)
            text += QStringLiteral("margins of the picture's edge colour");
        else if (colour == "black" || colour == "white")
            text += QString::fromStdString(colour) + QStringLiteral(" margins");
        else
            text += QStringLiteral("margins of colour ") + QString::fromStdString(colour);
    }
    if (choice.dither == DitherMode::kOrdered)
        text += QStringLiteral(", gradients smoothed by an ordered pattern");
    else if (choice.dither == DitherMode::kDiffuse)
        text += QStringLiteral(", gradients smoothed by error diffusion");
    return text;
}

void CQVGlintwellDlg::ShowPreview(const PreviewPicture& preview) {
    if (m_previewDelay->isActive())
        return; // the field has changed since it was asked for
    ShowScaled(preview);
    // Heard after the user changed what it shows (not while typing a name).
    if (m_announcePreview) {
        m_announcePreview = false;
        AnnounceStatus(m_previewPane->accessibleName());
    }
    emit PreviewShown();
}

void CQVGlintwellDlg::ShowScaled(const PreviewPicture& preview) {
    const QRect inside = m_previewPane->contentsRect();
    const qreal ratio = m_previewPane->devicePixelRatioF();
    const auto side = [ratio](int logical) {
        return static_cast<std::uint32_t>(std::max(1, static_cast<int>((logical - 2) * ratio)));
    };
    const PreviewPicture scaled =
        ScaleForPane(preview, side(inside.width()), side(inside.height()));
    if (!preview.usable || scaled.width == 0 || scaled.height == 0) {
        ShowPreviewText(QString::fromStdString(preview.reason));
    } else {
        const QImage image(scaled.rgb.data(), static_cast<int>(scaled.width),
                           static_cast<int>(scaled.height), static_cast<int>(scaled.width * 3),
                           QImage::Format_RGB888);
        QPixmap pixmap = QPixmap::fromImage(image); // a deep copy
        pixmap.setDevicePixelRatio(ratio);
        m_previewPane->setPixmap(pixmap);
        m_previewPane->setAccessibleName(PreviewDescription(m_session->Fit()));
        m_shownPreview = preview;
    }
}

// --- How the picture is laid on the screen

void CQVGlintwellDlg::ShowFitChoice() {
    const FitChoice& choice = m_session->Fit();
    const QSignalBlocker blockWhole(m_fitWhole);
    const QSignalBlocker blockFill(m_fitFill);
    const QSignalBlocker blockMargin(m_margin);
    const QSignalBlocker blockDither(m_dither);
    (choice.mode == FitMode::kFill ? m_fitFill : m_fitWhole)->setChecked(true);
    m_dither->setCurrentIndex(m_dither->findData(QString::fromStdString(DitherModeText(choice.dither))));

    m_margin->clear();
    m_margin->addItem(QStringLiteral("Black"), kBlackItem);
    m_margin->addItem(QStringLiteral("White"), kWhiteItem);
    m_margin->addItem(QStringLiteral("From the picture's edge"), kEdgeItem);
    const QString text = QString::fromStdString(MarginColourText(choice.margin));
    const int known = m_margin->findData(text.toLower());
    if (known >= 0) {
        m_margin->setCurrentIndex(known);
        m_margin->addItem(QStringLiteral("Other colour..."), kOtherItem);
    } else {
        // A colour picked earlier stays on offer, by its value, above the next pick.
        m_margin->addItem(text, text);
        m_margin->setCurrentIndex(m_margin->count() - 1);
        m_margin->addItem(QStringLiteral("Other colour..."), kOtherItem);
    }
}

void CQVGlintwellDlg::OnFitModeToggled() {
    FitChoice choice = m_session->Fit();
    choice.mode = m_fitFill->isChecked() ? FitMode::kFill : FitMode::kFit;
    if (!(choice == m_session->Fit()))
        ChooseFit(choice);
}

void CQVGlintwellDlg::OnMarginActivated(int index) {
    const bool passing = m_marginByKeys;
    m_marginByKeys = false;
    FitChoice choice = m_session->Fit();
    const QString item = m_margin->itemData(index).toString();
    if (item == kOtherItem) {
        // Arrowed onto: asked only once chosen (Enter, or from the open list).
        if (passing)
            return;
        const std::optional<MarginColour> picked = AskOtherColour(choice.margin);
        if (!picked) {
            ShowFitChoice(); // cancelled: the colour stays as it was
            return;
        }
        choice.margin = *picked;
    } else if (const std::optional<MarginColour> colour = ParseMarginColour(item.toStdString())) {
        choice.margin = *colour;
    }
    ChooseFit(choice);
}

void CQVGlintwellDlg::OnDitherActivated(int index) {
    FitChoice choice = m_session->Fit();
    if (const std::optional<DitherMode> mode =
            ParseDitherMode(m_dither->itemData(index).toString().toStdString()))
        choice.dither = *mode;
    if (!(choice == m_session->Fit()))
        ChooseFit(choice);
}

void CQVGlintwellDlg::ChooseFit(const FitChoice& choice) {
    m_announcePreview = true;
    m_session->ChooseFit(choice);
    ShowFitChoice();
    RequestPreview();
}

std::optional<MarginColour> CQVGlintwellDlg::AskOtherColour(const MarginColour& current) {
    QColorDialog dialog(QColor(current.red, current.green, current.blue), this);
    dialog.setWindowTitle(QStringLiteral("Margin Colour"));
    if (RunModal(dialog) != QDialog::Accepted)
        return std::nullopt;
    const QColor colour =
        dialog.selectedColor().isValid() ? dialog.selectedColor() : dialog.currentColor();
    MarginColour picked;
    picked.red = static_cast<std::uint8_t>(colour.red());
    picked.green = static_cast<std::uint8_t>(colour.green());
    picked.blue = static_cast<std::uint8_t>(colour.blue());
    return picked;
}

// --- The problem report

std::optional<std::string> CQVGlintwellDlg::AskReportFileName(const std::string& suggested) {
    QFileDialog dialog(this, QStringLiteral("Save Problem Report"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.selectFile(QFile::decodeName(QByteArray::fromStdString(suggested)));
    if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

bool CQVGlintwellDlg::ConfirmReport(const std::string& text) {
    ReportPreviewDlg preview(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                             this);
    return RunModal(preview) == QDialog::Accepted;
}

void CQVGlintwellDlg::SaveReport() {
    if (IsLoadRunning())
        return;
    // What will be saved is shown first; nothing is asked or saved after Cancel.
    const std::string report = MakeProblemReport("glintwell").text;
    if (!ConfirmReport(report))
        return;
    const QString documents =
        QFile::decodeName(QByteArray::fromStdString(platform::DocumentsFolder()));
    const std::string suggested =
        QFile::encodeName(QDir(documents).filePath(QString::fromLatin1(kProblemReportFileName)))
            .toStdString();
    const std::optional<std::string> path = AskReportFileName(suggested);
    if (!path)
        return;
    // The file dialog has asked before an existing file is replaced.
    const std::string failed = glintwell::SaveProblemReport(*path, report, true);
    if (!failed.empty()) {
        ShowMessageBox(LoadSession::FailureText(
                           "The problem report could not be saved as " + *path + ".", failed),
                       "Save Problem Report", MessageIcon::Error);
        return;
    }
    ShowStatusText("Problem report saved as " + *path);
}

void CQVGlintwellDlg::RefuseName(const QString& shownName) {
    ShowMessageBox(
        "Glintwell cannot take " + shownName.toStdString() +
            " from the file dialog: its name is not UTF-8 text, and the dialog hands out "
            "such names changed.\n\nDrop the file on the window instead, open it with "
            "Glintwell, rename it, or load it with glintwell-cli.",
        "File Name", MessageIcon::None);
}

// --- The window menu

std::unique_ptr<QMenu> CQVGlintwellDlg::CreateWindowMenu() {
    auto menu = std::make_unique<QMenu>(this);
    connect(menu->addAction(QStringLiteral("&About Glintwell...")), &QAction::triggered, this,
            &CQVGlintwellDlg::ShowAbout);
    connect(menu->addAction(QStringLiteral("&Put Back Previous Picture...")), &QAction::triggered,
            this, &CQVGlintwellDlg::PutBack);
    connect(menu->addAction(QStringLiteral("Save Problem &Report...")), &QAction::triggered, this,
            &CQVGlintwellDlg::SaveReport);
    return menu;
}

void CQVGlintwellDlg::OpenWindowMenu() {
    if (IsLoadRunning() || m_windowMenu->isVisible())
        return;
    // Beneath the control that has the focus.
    QWidget* focus = focusWidget() != nullptr ? focusWidget() : this;
    m_windowMenu->exec(focus->mapToGlobal(QPoint(0, focus->height())));
}

void CQVGlintwellDlg::contextMenuEvent(QContextMenuEvent* event) {
    if (IsLoadRunning())
        return;
    if (event->reason() == QContextMenuEvent::Keyboard)
        OpenWindowMenu();
    else
        m_windowMenu->exec(event->globalPos());
}

void CQVGlintwellDlg::ShowAbout() {
    if (IsLoadRunning())
        return;
    CAboutDlg about(this);
    RunModal(about);
}

void CQVGlintwellDlg::PutBack() {
    if (!IsLoadRunning())
        m_session->StartRestore();
}

void CQVGlintwellDlg::setVisible(bool visible) {
    QDialog::setVisible(visible);
    // Showing makes the first button the default one; the window has none.
    m_quit->setDefault(false);
    m_load->setDefault(false);
}

void CQVGlintwellDlg::reject() {
    if (IsLoadRunning())
        return;
    QDialog::reject();
}

void CQVGlintwellDlg::EndProgram() {
    if (!m_ending) {
        m_ending = true;
        if (IsLoadRunning())
            m_session->EndJob();
    }
    // Boxes and dialogs open over the window close as cancelled; a job's question is then
    // answered No.
    for (int i = 0; i < 16; ++i) {
        auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (open == nullptr || open == this)
            break;
        open->reject();
        if (QApplication::activeModalWidget() == open)
            break; // it would not close
    }
    if (!IsLoadRunning())
        QDialog::reject();
}

// --- Enter and drops

std::optional<std::string> CQVGlintwellDlg::DroppedFile(const QMimeData& data) {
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
    // The name's bytes as the URL carries them, whether they are UTF-8 or not.
    const QByteArray path =
        QByteArray::fromPercentEncoding(urls.front().path(QUrl::FullyEncoded).toLatin1());
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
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
        const std::optional<std::string> file = DroppedFile(*drop->mimeData());
        if (IsLoadRunning() || !file) {
            drop->ignore();
            return true;
        }
        m_nameChosenWhole = true;
        m_fileName->SetFileName(*file);
        m_fileName->Edit()->setFocus(Qt::OtherFocusReason);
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

bool CQVGlintwellDlg::IsEnterKey(const QKeyEvent& key) {
    const auto modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           modifiers == Qt::NoModifier;
}

void CQVGlintwellDlg::EnterPressed(const QKeyEvent& key) {
    // A held key's repeats start nothing: they would dismiss the result's box and start the
    // next Load, erasing the writer again.
    if (key.isAutoRepeat() || IsLoadRunning())
        return;
    QWidget* focus = focusWidget();
    if (focus == m_margin && IsOtherColourShown()) {
        m_marginByKeys = false;
        OnMarginActivated(m_margin->currentIndex());
        return;
    }
    if (qobject_cast<QPushButton*>(focus) != nullptr ||
        qobject_cast<QToolButton*>(focus) != nullptr) {
        auto* button = static_cast<QAbstractButton*>(focus);
        if (button->isEnabled())
            button->click();
        return;
    }
    OnLoad();
}

void CQVGlintwellDlg::keyPressEvent(QKeyEvent* event) {
    // Enter never ends the window, whichever control has the focus (a control that does not
    // take Enter itself hands it on to here).
    if (IsEnterKey(*event)) {
        EnterPressed(*event);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CQVGlintwellDlg::CompletionTakesEnter() const {
    // Highlighting an entry has put it in the field already; only a folder is taken further
    // (into the field, to go on typing in it).
    const QCompleter* completer = m_fileName->Completer();
    const QModelIndex highlighted = completer->popup()->currentIndex();
    const auto* proxy = qobject_cast<const QAbstractProxyModel*>(completer->completionModel());
    const auto* files = qobject_cast<const QFileSystemModel*>(completer->model());
    if (!highlighted.isValid() || proxy == nullptr || files == nullptr)
        return false;
    const QModelIndex entry = proxy->mapToSource(highlighted);
    return entry.isValid() && files->isDir(entry);
}

bool CQVGlintwellDlg::IsOtherColourShown() const {
    return m_margin->currentData().toString() == kOtherItem;
}

bool CQVGlintwellDlg::WatchMarginList(QObject* watched, QEvent* event) {
    if (m_margin == nullptr)
        return false;
    if (watched == m_marginPopup) {
        if (event->type() == QEvent::Show)
            m_marginByKeys = false; // what the open list hands on is chosen
        return true;
    }
    if (watched != m_margin)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        // Keys on the closed list move through it (or open it, which the list's Show undoes).
        if (!IsEnterKey(*static_cast<QKeyEvent*>(event)))
            m_marginByKeys = true;
        break;
    case QEvent::Wheel:
        m_marginByKeys = true;
        break;
    case QEvent::FocusOut:
        // Passed over and left: the list shows the colour again.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
            IsOtherColourShown())
            ShowFitChoice();
        break;
    default:
        break;
    }
    return true;
}

bool CQVGlintwellDlg::eventFilter(QObject* watched, QEvent* event) {
    // The Menu key opens the window's menu in the field and the lists too (a right click
    // gives the field its own).
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard &&
        (watched == m_fileName->Edit() || watched == m_margin || watched == m_dither)) {
        OpenWindowMenu();
        return true;
    }
    if (WatchMarginList(watched, event))
        return QDialog::eventFilter(watched, event);
    if (watched == m_fileName->Completer()->popup()) {
        // Enter in the completion list loads the name in the field, typed out or highlighted,
        // as Enter in the field does; a highlighted folder is taken to go on typing in it.
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (IsEnterKey(*key) && !CompletionTakesEnter()) {
                m_fileName->Completer()->popup()->hide();
                EnterPressed(*key);
                return true;
            }
        }
        return QDialog::eventFilter(watched, event);
    }
    if (watched == m_previewPane && event->type() == QEvent::Resize && m_shownPreview) {
        const PreviewPicture shown = *m_shownPreview;
        ShowScaled(shown); // scaled again to the pane's new size
        return false;
    }
    if (watched != m_fileName->Edit())
        return QDialog::eventFilter(watched, event);
    // A file dropped on the field replaces its text with the file's path instead of
    // inserting the file's URL.
    if (HandleDrag(event))
        return true;
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (IsEnterKey(*key)) {
            EnterPressed(*key); // Load, as its button does
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// --- The Load command

void CQVGlintwellDlg::OnLoad() {
    // Nothing to load in a blank field (Load is disabled then; Enter does nothing either).
    if (IsBlankFileName(m_fileName->FileName()))
        return;
    m_session->Start();
}

void CQVGlintwellDlg::LoadEnded() {
    // The preview may read pictures again, now in the format of the writer just found.
    m_previewHold.reset();
    if (!m_ending)
        RequestPreview();
    emit LoadFinished();
    if (m_ending)
        QDialog::reject();
}

void CQVGlintwellDlg::SetInputEnabled(bool enabled) {
    if (!enabled) {
        m_focusBeforeLoad = focusWidget();
        // The Load opens its picture letting no one else in: the preview keeps off files.
        if (m_preview != nullptr && !m_previewHold)
            m_previewHold.emplace(m_preview->HoldFiles());
    }
    m_quit->setEnabled(enabled);
    m_fileName->setEnabled(enabled);
    for (QWidget* choice : {static_cast<QWidget*>(m_fitWhole), static_cast<QWidget*>(m_fitFill),
                            static_cast<QWidget*>(m_margin), static_cast<QWidget*>(m_dither)})
        choice->setEnabled(enabled);
    m_load->setEnabled(enabled && !IsBlankFileName(m_fileName->FileName()));
    if (enabled) {
        unsetCursor();
        if (m_focusBeforeLoad != nullptr && m_focusBeforeLoad->isEnabled())
            m_focusBeforeLoad->setFocus(Qt::OtherFocusReason);
    } else {
        setCursor(Qt::BusyCursor);
    }
}

namespace {

// Shutdown and sleep through the login manager, logout through the desktop.
std::unique_ptr<ShutdownHoldOff> NewDesktopHoldOff() {
    std::vector<std::unique_ptr<ShutdownHoldOff>> holds;
    holds.push_back(std::make_unique<platform::LogindInhibitor>(platform::NewSystemLoginManager()));
    holds.push_back(std::make_unique<platform::LogoutInhibitor>());
    return std::make_unique<platform::HoldOffGroup>(std::move(holds));
}

} // namespace

void CQVGlintwellDlg::SetWritingPicture(bool writing) {
    if (writing && !m_shutdownHoldOff) {
        m_shutdownHoldOff =
            m_environment.newShutdownHoldOff
                ? m_environment.newShutdownHoldOff()
                : NewDesktopHoldOff();
    }
    if (!m_shutdownHoldOff)
        return;
    if (writing)
        m_shutdownHoldOff->Hold();
    else
        m_shutdownHoldOff->Release();
}

void CQVGlintwellDlg::HideProgress() {
    m_progress->hide();
}

void CQVGlintwellDlg::ShowStatusText(const std::string& text) {
    m_status->ShowText(QString::fromStdString(text));
    m_lastAnnouncement = WindowClock().Now();
}

void CQVGlintwellDlg::AnnounceStatus(const QString& text) {
    m_status->Announce(text);
    m_lastAnnouncement = WindowClock().Now();
}

Clock& CQVGlintwellDlg::WindowClock() const {
    return m_environment.clock != nullptr ? *m_environment.clock : Clock::System();
}

void CQVGlintwellDlg::ShowMessageBox(const std::string& text, const std::string& caption,
                                     MessageIcon icon) {
    if (m_ending)
        return; // nobody is there to read it: the activity log has it
    QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok,
                    this);
    box.setTextFormat(Qt::PlainText); // a file name is shown as it is
    RunModal(box);
}

std::string CQVGlintwellDlg::FileNameText() {
    return m_fileName->FileName();
}

QuestionAnswer CQVGlintwellDlg::AskQuestion(const std::string& text, const std::string& caption,
                                            bool withCancel, QuestionAnswer defaultAnswer) {
    if (m_ending)
        return QuestionAnswer::No;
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
    if (m_ending) // closed as the program is being ended
        return QuestionAnswer::No;
    if (answer == QMessageBox::Yes)
        return QuestionAnswer::Yes;
    if (answer == QMessageBox::No || !withCancel)
        return QuestionAnswer::No;
    return QuestionAnswer::Cancel;
}

std::optional<std::size_t> CQVGlintwellDlg::ChooseBackup(const std::vector<BackupChoice>& choices) {
    if (m_ending)
        return std::nullopt;
    PutBackDlg chooser(choices, this);
    const int result = RunModal(chooser);
    if (m_ending || result != QDialog::Accepted) // closed as the program is being ended
        return std::nullopt;
    return chooser.Chosen();
}

void CQVGlintwellDlg::ShowProgress(std::uint32_t blocksWritten, std::uint32_t blocksTotal) {
    if (blocksTotal == 0)
        return;
    const auto percent =
        static_cast<int>(std::uint64_t{std::min(blocksWritten, blocksTotal)} * 100 / blocksTotal);
    m_progress->setValue(percent);
    m_progress->show();
    // Spoken at most once a second.
    if (WindowClock().Now() - m_lastAnnouncement >= std::chrono::seconds(1))
        AnnounceStatus(QStringLiteral("%1: %2%").arg(m_progress->accessibleName()).arg(percent));
}

} // namespace glintwell
