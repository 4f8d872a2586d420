#include "CGetFilenameControl.h"

#include <QCompleter>
#include <QDir>
#include <QEvent>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QLineEdit>
#include <QVariant>

#include "DialogItems.h"
#include "FilenameStrings.h"
#include "ModalRunner.h"

namespace glintwell {
namespace {

// Marks an edit as taken over, so that a second control cannot take it as well.
constexpr char kOwnerProperty[] = "glintwellFilenameControl";

} // namespace

CGetFilenameControl::CGetFilenameControl() = default;

CGetFilenameControl::~CGetFilenameControl() {
    if (m_pEdit != nullptr) {
        m_pEdit->removeEventFilter(this);
        m_pEdit->setCompleter(nullptr);
    }
    // The completer (with its list) is a child of this object and goes with it; the button
    // is a member and leaves its dialog when it is destroyed.
}

bool CGetFilenameControl::AttachToEdit(QWidget* hEdit, std::uint32_t nButtonID) {
    if (hEdit == nullptr)
        return false;
    auto* edit = qobject_cast<QLineEdit*>(hEdit);
    if (edit == nullptr || edit->property(kOwnerProperty).isValid())
        return false;
    edit->setProperty(kOwnerProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    m_pEdit = edit;
    edit->installEventFilter(this);

    LoadDefaultTexts();
    InitAutoComplete(); // without it the edit simply offers no suggestions
    return CreateBrowseButton(nButtonID);
}

bool CGetFilenameControl::LoadDefaultTexts() {
    struct Text {
        QString* text;
        unsigned id;
    };
    const Text texts[] = {
        {&m_sOKButtonText, kIdsOkButtonText}, {&m_sButtonCaption, kIdsButtonCaption},
        {&m_sTooltipText, kIdsBrowseTooltip}, {&m_sDialogTitle, kIdsDialogTitle},
        {&m_sFilter, kIdsDialogFilter},
    };
    for (const Text& t : texts) {
        if (!t.text->isEmpty())
            continue;
        const std::optional<QString> loaded = LoadString(t.id);
        if (!loaded)
            return false;
        *t.text = *loaded;
    }
    return true;
}

bool CGetFilenameControl::InitAutoComplete() {
    if (!m_bAutoComplete)
        return true;
    if (m_pEdit == nullptr)
        return false;
    if (m_pAutoComplete == nullptr) {
        m_pAutoComplete = new QCompleter(this);
        // File-system items only, folders and files, never "." and "..".
        m_pACList = new QFileSystemModel(m_pAutoComplete);
        m_pACList->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        m_pACList->setRootPath(QString());
        m_pAutoComplete->setModel(m_pACList);
    }
    m_pAutoComplete->setCompletionMode((m_dwAutoCompleteOptions & ACO_AUTOSUGGEST) != 0
                                           ? QCompleter::PopupCompletion
                                           : QCompleter::InlineCompletion);
#ifdef Q_OS_WIN
    m_pAutoComplete->setCaseSensitivity(Qt::CaseInsensitive);
#endif
    m_pEdit->setCompleter(m_pAutoComplete);
    return true;
}

std::optional<QSize> CGetFilenameControl::MeasureText(const QString& text) const {
    const QWidget* parent = m_pEdit != nullptr ? m_pEdit->parentWidget() : nullptr;
    if (parent == nullptr)
        return std::nullopt;
    const QFontMetrics metrics(parent->font());
    return QSize(metrics.horizontalAdvance(text), metrics.height());
}

std::optional<QString> CGetFilenameControl::LoadString(unsigned id) const {
    return LoadFilenameString(id);
}

bool CGetFilenameControl::CreateBrowseButton(std::uint32_t nButtonID) {
    if (m_pEdit == nullptr)
        return false;
    QWidget* parent = m_pEdit->parentWidget();
    if (parent == nullptr)
        return false;

    // Rectangles as left, top and an exclusive right edge, in the dialog's coordinates.
    const QRect edit = m_pEdit->geometry();
    const int editLeft = edit.x();
    const int editRight = edit.x() + edit.width();

    int width = 0;
    const std::optional<QSize> spaces = MeasureText(QStringLiteral("    "));
    const std::optional<QSize> caption = MeasureText(m_sButtonCaption);
    if (spaces && caption)
        width = spaces->width() + caption->width();
    else
        width = 8 * edit.height() / 10;
    const int buttonLeft = editRight - width;

    // The edit ends one pixel before the button.
    m_pEdit->setGeometry(editLeft, edit.y(), std::max(0, buttonLeft - editLeft - 1), edit.height());
    m_pEdit->show();

    m_Button.setParent(parent);
    m_Button.setText(m_sButtonCaption);
    m_Button.setGeometry(buttonLeft, edit.y(), width, edit.height());
    m_Button.setFocusPolicy(Qt::StrongFocus);
    SetDlgCtrlID(&m_Button, static_cast<int>(nButtonID));
    // Disabled with the edit; the edit's own state, not one it has through its dialog.
    m_Button.setEnabled(m_pEdit->isEnabledTo(parent));
    m_Button.setFont(parent->font());
    m_Button.show();

    // Directly after the edit in the tab order and in the stacking order.
    m_Button.stackUnder(m_pEdit);
    QWidget::setTabOrder(m_pEdit, &m_Button);
    m_Button.SetFilenameControl(this);
    return true;
}

void CGetFilenameControl::Browse() {
    if (m_pEdit == nullptr)
        return;
    QString name = m_pEdit->text();
    // A folder: start in it and list every file.
    if (!name.isEmpty() && (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'))))
        name += QStringLiteral("*.*");

    CDDXFileFileNameDialog dialog(true, QString(), name, m_dwDialogFlags, m_sFilter,
                                  m_pEdit->parentWidget(), m_dwStructSize, m_bVistaDialog);
    dialog.SetFilenameControl(this);
    if (!m_sDialogTitle.isEmpty())
        dialog.setWindowTitle(m_sDialogTitle);
    if (dialog.IsVistaStyle()) {
        if (!m_sOKButtonText.isEmpty())
            dialog.setLabelText(QFileDialog::Accept, m_sOKButtonText);
    } else {
        dialog.OnInitDone();
    }

    if (RunModal(dialog) == QDialog::Accepted && m_pEdit != nullptr) {
        const QString chosen = dialog.GetPathName();
        if (!chosen.isEmpty())
            m_pEdit->setText(chosen);
    }
}

void CGetFilenameControl::OnEnable(bool bEnable) {
    m_Button.setEnabled(bEnable);
}

QString CGetFilenameControl::GetWindowText() const {
    return m_pEdit != nullptr ? m_pEdit->text() : QString();
}

void CGetFilenameControl::SetWindowText(const QString& text) {
    if (m_pEdit != nullptr)
        m_pEdit->setText(text);
}

bool CGetFilenameControl::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // Only a whole edit is looked at: one that is being destroyed is an edit no more.
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (edit != nullptr && edit == m_pEdit) {
            QWidget* parent = edit->parentWidget();
            OnEnable(parent != nullptr ? edit->isEnabledTo(parent) : edit->isEnabled());
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace glintwell
