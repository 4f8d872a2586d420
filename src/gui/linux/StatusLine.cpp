#include "StatusLine.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>

namespace glintwell {
namespace {

// The status line as screen readers see it: a notification named by what it says, whose
// text is what it says too (screen readers read a notification's text afresh, where they
// may keep a name they read before). A notification that is shown again is spoken again,
// which is how each new text is heard.
class StatusLineAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit StatusLineAccessible(StatusLine* line)
        : QAccessibleWidget(line, QAccessible::Notification) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return Said();
        return QAccessibleWidget::text(t);
    }

    // --- The text: what it says, read only, nothing selected.
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override {
        const QString said = Said();
        const int start = std::clamp(startOffset, 0, static_cast<int>(said.size()));
        const int end = std::clamp(endOffset, start, static_cast<int>(said.size()));
        return said.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(Said().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    QString Said() const { return static_cast<const StatusLine*>(widget())->SpokenText(); }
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
    // A blank line says nothing new: what was last said stays readable, for a screen reader
    // that comes to the announcement a moment later.
    if (!text.trimmed().isEmpty())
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
