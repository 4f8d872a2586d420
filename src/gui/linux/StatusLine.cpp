#include "StatusLine.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>

namespace glintwell {
namespace {

// The status line as screen readers see it: a notification named by what it says. A
// notification that is shown again is spoken again, which is how each new text is heard.
class StatusLineAccessible final : public QAccessibleWidget {
public:
    explicit StatusLineAccessible(StatusLine* line)
        : QAccessibleWidget(line, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return static_cast<const StatusLine*>(widget())->SpokenText();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* StatusLineInterface(const QString&, QObject* object) {
    if (auto* line = qobject_cast<StatusLine*>(object))
        return new StatusLineAccessible(line);
    return nullptr;
}

} // namespace

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(StatusLineInterface);
        return true;
    }();
    (void)installed;
    setAlignment(Qt::AlignCenter);
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

void StatusLine::ShowText(const QString& text) {
    setText(text);
    AskForRoom();
    if (text.trimmed().isEmpty()) {
        m_spoken.clear();
        return;
    }
    Announce(text);
}

void StatusLine::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    AskForRoom();
}

void StatusLine::AskForRoom() {
    const int margins = contentsMargins().top() + contentsMargins().bottom();
    const int needed = std::max(2 * fontMetrics().lineSpacing() + margins, heightForWidth(width()));
    if (needed != minimumHeight())
        setMinimumHeight(needed);
}

void StatusLine::Announce(const QString& text) {
    m_spoken = text;
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

} // namespace glintwell
