#include "CDDXFileModifyButton.h"

#include <QEvent>

#include "CGetFilenameControl.h"

namespace glintwell {
namespace {

bool IsInputEvent(const QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ToolTip:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

} // namespace

CDDXFileModifyButton::CDDXFileModifyButton() {
    connect(this, &QPushButton::clicked, this, &CDDXFileModifyButton::OnClicked);
}

CDDXFileModifyButton::~CDDXFileModifyButton() = default;

bool CDDXFileModifyButton::PreTranslateMessage(QEvent* /*pMessage*/) {
    if (m_bTooltipPending) {
        // Once only: the text it shows never changes afterwards.
        if (m_pFilenameControl != nullptr && !m_pFilenameControl->m_sTooltipText.isEmpty())
            setToolTip(m_pFilenameControl->m_sTooltipText);
        m_bTooltipPending = false;
    }
    // The platform shows the tooltip from the button's own events; nothing to relay.
    return false;
}

bool CDDXFileModifyButton::event(QEvent* e) {
    if (IsInputEvent(e) && PreTranslateMessage(e))
        return true;
    return QPushButton::event(e);
}

void CDDXFileModifyButton::OnClicked() {
    if (m_pFilenameControl != nullptr)
        m_pFilenameControl->Browse();
}

} // namespace glintwell
