#pragma once

#include <QLabel>
#include <QString>

namespace glintwell {

// The window's status line, heard as well as seen: screen readers take it as a
// notification, so each text it is given is spoken as it is shown (a label's new text alone
// is not spoken). Announce speaks a further text through it (the progress of a job) without
// showing it. A blank text is shown and not spoken.
class StatusLine : public QLabel {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    // Shows `text` and, unless it is blank, speaks it.
    void ShowText(const QString& text);
    // Speaks `text` (the status line's accessible name until the next text).
    void Announce(const QString& text);
    // What the status line says to screen readers: the text last spoken (a blank text
    // leaves it).
    QString SpokenText() const { return m_spoken; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void AskForRoom();

    QString m_spoken;
};

} // namespace glintwell
