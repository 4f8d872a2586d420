#pragma once

// The signals by which a desktop program is ended, SIGTERM (`kill`, the session manager) and
// SIGHUP (the session or terminal it came from ends), as a Qt signal on the thread that made
// this object: their handler only writes the signal's number into a socket pair, whose other
// end a QSocketNotifier watches. While one lives, the signals no longer end the program at
// once; the usual handling comes back when it goes. One at a time.

#include <QObject>

class QSocketNotifier;

namespace glintwell {

class EndSignalNotifier final : public QObject {
    Q_OBJECT
public:
    explicit EndSignalNotifier(QObject* parent = nullptr);
    ~EndSignalNotifier() override;
    EndSignalNotifier(const EndSignalNotifier&) = delete;
    EndSignalNotifier& operator=(const EndSignalNotifier&) = delete;

    // Whether the handlers are in place (false when the socket pair could not be made).
    bool IsWatching() const { return notifier_ != nullptr; }

signals:
    // SIGTERM or SIGHUP came; each one that comes is told.
    void EndRequested(int signal);

private:
    void OnReadable();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace glintwell
