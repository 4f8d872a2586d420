/*
 * Carries SIGTERM and SIGHUP out of signal context into the event loop: OnSignal writes one byte
 * into a socket pair, the notifier sees the other end become readable, and OnReadable emits
 * EndRequested. The pair and the saved handlers are file-wide because a signal handler is given no
 * object to work on.
 */
#include "EndSignalNotifier.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <QSocketNotifier>

namespace glintwell {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP};

// The socket pair's ends: the handler writes, the notifier reads.
int g_ends[2] = {-1, -1};
struct sigaction g_previous[2];

// Only async-signal-safe calls: one byte into the socket, errno left as it was.
void OnSignal(int signal) {
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_ends[0], &byte, 1);
    errno = saved;
}

} // namespace

EndSignalNotifier::EndSignalNotifier(QObject* parent) : QObject(parent) {
    if (g_ends[0] >= 0)
        return; // another one watches already
    // Non-blocking, so that a full socket makes the handler's write fail instead of hanging the
    // program.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_ends) != 0) {
        g_ends[0] = g_ends[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(g_ends[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EndSignalNotifier::OnReadable);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 2; ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
}

// An object that never began watching has no notifier and must leave the shared state alone.
EndSignalNotifier::~EndSignalNotifier() {
    if (notifier_ == nullptr)
        return;
    // The old handlers come back before the ends are closed, so that OnSignal cannot write to a
    // closed descriptor.
    for (int i = 0; i < 2; ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    delete notifier_;
    notifier_ = nullptr;
    ::close(g_ends[0]);
    ::close(g_ends[1]);
    g_ends[0] = g_ends[1] = -1;
}

void EndSignalNotifier::OnReadable() {
    char received[16];
    const ssize_t n = ::read(g_ends[1], received, sizeof received);
    for (ssize_t i = 0; i < n; ++i)
        emit EndRequested(static_cast<unsigned char>(received[i]));
}

} // namespace glintwell
