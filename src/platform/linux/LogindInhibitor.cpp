/*
 * Takes the login manager's lock over D-Bus and keeps it as a file descriptor, which holds the
 * lock while it is open. Hold gets the descriptor through the manager's blocking Inhibit call and
 * stores it, with -1 standing for not held; Release closes it. The three factories differ in the
 * connection they give the manager: Qt's shared system one, or a separately named one that the
 * manager disconnects when it is destroyed.
 */
#include "LogindInhibitor.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QString>
#include <QUuid>

namespace glintwell::platform {
namespace {

constexpr char kService[] = "org.freedesktop.login1";
constexpr char kPath[] = "/org/freedesktop/login1";
constexpr char kInterface[] = "org.freedesktop.login1.Manager";

class DBusLoginManager final : public LoginManager {
public:
    DBusLoginManager(QDBusConnection connection, int timeoutMs)
        : connection_(std::move(connection)), timeoutMs_(timeoutMs) {}

    // The name is empty for Qt's shared connection, which stays open for its other users.
    ~DBusLoginManager() override {
        if (!privateName_.isEmpty())
            QDBusConnection::disconnectFromBus(privateName_);
    }

    // A connection of its own to another bus, let go with the manager.
    void OwnConnection(const QString& name) { privateName_ = name; }

    int Inhibit(const std::string& what, const std::string& who, const std::string& why,
                const std::string& mode) override {
        // No bus, or a bus that cannot pass descriptors: no lock to be had.
        if (!connection_.isConnected() ||
            !(connection_.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing))
            return -1;
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Inhibit");
        call << QString::fromStdString(what) << QString::fromStdString(who)
             << QString::fromStdString(why) << QString::fromStdString(mode);
        const QDBusMessage reply = connection_.call(call, QDBus::Block, timeoutMs_);
        // An error or a timeout also comes back as a message, so the type is checked before the
        // argument is read.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
            return -1;
        // An argument of another type converts to an invalid descriptor and ends in -1 below.
        const auto lock = reply.arguments().at(0).value<QDBusUnixFileDescriptor>();
        if (!lock.isValid())
            return -1;
        // The reply's descriptor goes with the reply; the lock is held on a copy.
        return ::fcntl(lock.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    }

private:
    QDBusConnection connection_;
    int timeoutMs_;
    QString privateName_;
};

} // namespace

std::unique_ptr<LoginManager> NewSystemLoginManager(int timeoutMs) {
    return std::make_unique<DBusLoginManager>(QDBusConnection::systemBus(), timeoutMs);
}

std::unique_ptr<LoginManager> NewPrivateSystemLoginManager(int timeoutMs) {
    // connectToBus returns the existing connection for a name already in use, so each manager
    // needs its own name.
    const QString name = "glintwell-login-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto manager = std::make_unique<DBusLoginManager>(
        QDBusConnection::connectToBus(QDBusConnection::SystemBus, name), timeoutMs);
    manager->OwnConnection(name);
    return manager;
}

std::unique_ptr<LoginManager> NewLoginManagerAt(const std::string& address, int timeoutMs) {
    const QString name = "glintwell-login-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto manager = std::make_unique<DBusLoginManager>(
        QDBusConnection::connectToBus(QString::fromStdString(address), name), timeoutMs);
    manager->OwnConnection(name);
    return manager;
}

LogindInhibitor::LogindInhibitor(std::unique_ptr<LoginManager> manager)
    : manager_(std::move(manager)) {}

LogindInhibitor::~LogindInhibitor() {
    Release();
}

bool LogindInhibitor::Hold() {
    // A second lock would overwrite the first descriptor, which could then no longer be closed.
    if (IsHeld())
        return true;
    if (manager_ == nullptr)
        return false;
    lock_ = manager_->Inhibit(kWhat, kWho, kReason, kMode);
    return IsHeld();
}

void LogindInhibitor::Release() {
    if (lock_ >= 0)
        ::close(lock_);
    // Without the reset, a second Release, such as the destructor's, would close a number that may
    // since have been reused.
    lock_ = -1;
}

} // namespace glintwell::platform
