/*
 * Turns a dialog template into live Qt controls and gives them the command flow of a classic
 * dialog box. Create builds the controls, then OnInitDialog runs the first data exchange, which
 * may already end the dialog; DoModal shows it only if it survived that. Clicks on the OK and
 * Cancel items, Enter with no button to press, and Qt's own accept and reject arrive at OnOK or
 * OnCancel, which finish through EndDialog.
 */
#include "CDialog.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "CDataExchange.h"
#include "DialogIds.h"
#include "DialogItems.h"
#include "ModalRunner.h"
#include "ProgramIcon.h"

namespace glintwell {
namespace {

// The template's font where the system has it, else the platform's own dialog font, so
// that the text stays legible with the user's settings.
QFont TemplateFont(const DialogTemplate& t, const QFont& platformFont) {
    if (!t.fontFamily.isEmpty() && QFontDatabase::hasFamily(t.fontFamily))
        return QFont(t.fontFamily, t.fontPointSize);
    return platformFont;
}

// Makes one control as a child of the dialog and places it by the dialog units. Clicks are not
// connected here; BuildFromTemplate does that for OK and Cancel, and a derived class for its other
// buttons.
QWidget* MakeItem(const DialogItemTemplate& item, QWidget* parent, const DialogUnits& units) {
    QWidget* widget = nullptr;
    switch (item.kind) {
    case DialogItemKind::PushButton:
    case DialogItemKind::DefPushButton: {
        auto* button = new QPushButton(item.text, parent);
        // Enter is handled by the dialog (see keyPressEvent).
        button->setAutoDefault(false);
        button->setDefault(item.kind == DialogItemKind::DefPushButton);
        widget = button;
        break;
    }
    case DialogItemKind::Static: {
        auto* label = new QLabel(parent);
        label->setTextFormat(Qt::PlainText);
        Qt::Alignment alignment = (item.style & kCentre) != 0 ? Qt::AlignHCenter : Qt::AlignLeft;
        // Text centred vertically stays on one line; other text starts at the top and wraps within
        // the item's width.
        if ((item.style & kCentreImage) != 0) {
            alignment |= Qt::AlignVCenter;
        } else {
            alignment |= Qt::AlignTop;
            label->setWordWrap(true);
        }
        label->setAlignment(alignment);
        label->setText(item.text);
        widget = label;
        break;
    }
    case DialogItemKind::Edit: {
        auto* edit = new QLineEdit(parent);
        edit->setFrame((item.style & kBorder) != 0);
        edit->setText(item.text);
        widget = edit;
        break;
    }
    case DialogItemKind::Icon: {
        auto* label = new QLabel(parent);
        const QRect rect = units.ToPixels(item.units);
        label->setPixmap(ProgramIconPixmap(rect.size(), label->devicePixelRatioF()));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        widget = label;
        break;
    }
    }
    widget->setGeometry(units.ToPixels(item.units));
    // Without the tab-stop style a control still takes the focus by a click, but Tab passes over
    // it. Labels and icons take none, which BuildFromTemplate relies on to leave them out of the
    // tab order.
    if (item.kind == DialogItemKind::PushButton || item.kind == DialogItemKind::DefPushButton ||
        item.kind == DialogItemKind::Edit)
        widget->setFocusPolicy((item.style & kTabStop) != 0 ? Qt::StrongFocus : Qt::ClickFocus);
    else
        widget->setFocusPolicy(Qt::NoFocus);
    SetDlgCtrlID(widget, item.id);
    return widget;
}

} // namespace

// The template is kept by reference, so it must outlive the dialog. The units are measured with
// the same font that is set on the window; with different fonts the texts would not fit the
// rectangles computed for them.
CDialog::CDialog(const DialogTemplate& dialogTemplate, QWidget* parent)
    : QDialog(parent), m_template(dialogTemplate),
      m_units(TemplateFont(dialogTemplate, QApplication::font(this))) {
    setFont(TemplateFont(dialogTemplate, QApplication::font(this)));
    setWindowTitle(m_template.caption);
    // A fixed frame with a title, the window menu and a close button; no size grip.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
}

CDialog::~CDialog() = default;

void CDialog::BuildFromTemplate() {
    setFixedSize(m_units.ToPixels(m_template.units));
    QWidget* previousTabStop = nullptr;
    for (const DialogItemTemplate& item : m_template.items) {
        QWidget* widget = MakeItem(item, this, m_units);
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            if (item.id == IDOK)
                connect(button, &QPushButton::clicked, this, [this] { OnOK(); });
            else if (item.id == IDCANCEL)
                connect(button, &QPushButton::clicked, this, [this] { OnCancel(); });
        }
        if (widget->focusPolicy() == Qt::NoFocus)
            continue;
        // Chains each focusable control to the one before it, so the tab order is the order of the
        // items in the template.
        if (previousTabStop != nullptr)
            QWidget::setTabOrder(previousTabStop, widget);
        previousTabStop = widget;
    }
}

bool CDialog::Create() {
    // A later call builds nothing again and only tells whether the dialog is still open to use.
    // This lets a caller use Create first and DoModal afterwards.
    if (m_bCreated)
        return !m_bEnded;
    m_bCreated = true;
    BuildFromTemplate();
    const bool focusFirst = OnInitDialog();
    if (m_bEnded)
        return false;
    // No push button may take the default role merely by being in the dialog (for one
    // added by a control, say); Enter is the dialog's business.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (!button->isDefault())
            button->setAutoDefault(false);
    }
    if (focusFirst) {
        // Walks the focus chain once round, back to the dialog itself, and stops at the first
        // enabled direct child that Tab can reach. If there is none, the focus stays as it was.
        for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain()) {
            if (w->parentWidget() == this && w->isEnabled() &&
                (w->focusPolicy() & Qt::TabFocus) != 0) {
                w->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
    return true;
}

int CDialog::DoModal() {
    // A dialog that has already ended is not shown: a failed first exchange gives -1 here, and a
    // second DoModal after OK gives 1 again.
    if (!Create())
        return result();
    return RunModal(*this);
}

// Calls done and not accept or reject, since those are overridden to run OnOK and OnCancel and
// would lead back here.
void CDialog::EndDialog(int result) {
    m_bEnded = true;
    done(result);
}

// Returns only after the error box is dismissed, so callers need not tell the user about the
// failure again.
bool CDialog::UpdateData(bool bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    if (DoDataExchange(&dx))
        return true;
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(),
                    QString::fromLatin1(kUnsupportedOperationText), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    RunModal(box);
    return false;
}

bool CDialog::OnInitDialog() {
    if (!UpdateData(false)) {
        EndDialog(-1);
        return false;
    }
    return true;
}

bool CDialog::DoDataExchange(CDataExchange* /*pDX*/) {
    return true;
}

void CDialog::OnOK() {
    // A failed exchange leaves the dialog open, so the user can correct the input and try again.
    if (!UpdateData(true))
        return;
    EndDialog(IDOK);
}

// Runs no data exchange, so what was entered is not moved to the members.
void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the number pad carries the keypad modifier; without masking it out, that key would
    // not count as a plain Enter. Shift+Enter and the like go to QDialog, as does Escape, which
    // comes back through reject.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (!enter || modifiers != Qt::NoModifier) {
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
    // The focused push button, else the default one, else the OK command.
    if (auto* focused = qobject_cast<QPushButton*>(focusWidget());
        focused != nullptr && focused->isVisible()) {
        // A disabled button swallows Enter here and at the default button below; the key does not
        // fall through to the next choice.
        if (focused->isEnabled())
            focused->click();
        return;
    }
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button->isDefault() && button->isVisible()) {
            if (button->isEnabled())
                button->click();
            return;
        }
    }
    OnOK();
}

} // namespace glintwell
