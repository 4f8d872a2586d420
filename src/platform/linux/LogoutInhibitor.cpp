/*
 * Asks the desktop to hold off logout over a D-Bus connection registered under a unique name,
 * which each call looks up again. Hold tries the portal first and the session manager second; what
 * the successful one returned, a request path or a nonzero cookie, is the held state. Release
 * hands it back to the same service and clears it. All calls block until a reply or the timeout.
 */
#include "LogoutInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QUuid>
#include <QVariantMap>

namespace glintwell::platform {
namespace {

constexpr char kPortalService[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kPortalInterface[] = "org.freedesktop.portal.Inhibit";
constexpr char kRequestInterface[] = "org.freedesktop.portal.Request";
constexpr char kSessionService[] = "org.gnome.SessionManager";
constexpr char kSessionPath[] = "/org/gnome/SessionManager";
constexpr char kSessionInterface[] = "org.gnome.SessionManager";

void Connect(const std::string& address, const QString& name) {
    // The returned connection object can be dropped, since Qt keeps the connection under its name
    // until disconnectFromBus.
    if (address.empty())
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    else
        QDBusConnection::connectToBus(QString::fromStdString(address), name);
}

} // namespace

LogoutInhibitor::LogoutInhibitor(const std::string& address, int timeoutMs)
    : connectionName_("glintwell-logout-" + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      timeoutMs_(timeoutMs) {
    Connect(address, connectionName_);
}

LogoutInhibitor::~LogoutInhibitor() {
    // Must come before the disconnect, because letting go is itself a call on this connection.
    Release();
    QDBusConnection::disconnectFromBus(connectionName_);
}

bool LogoutInhibitor::Hold() {
    if (IsHeld())
        return true;
    if (!QDBusConnection(connectionName_).isConnected())
        return false;
    // The session manager is asked only when the portal fails, so at most one of portalRequest_
    // and cookie_ is set.
    return HoldWithPortal() || HoldWithSessionManager();
}

bool LogoutInhibitor::HoldWithPortal() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInterface, "Inhibit");
    QVariantMap options;
    options.insert(QStringLiteral("reason"), QString::fromUtf8(kReason));
    // The empty string is the parent window's identifier, meaning none; the flag's unsigned type
    // gives the D-Bus type the portal expects.
    call << QString() << kLogoutFlag << options;
    const QDBusMessage reply = QDBusConnection(connectionName_).call(call, QDBus::Block, timeoutMs_);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return false;
    const QString request = reply.arguments().at(0).value<QDBusObjectPath>().path();
    if (request.isEmpty())
        return false;
    portalRequest_ = request;
    return true;
}

bool LogoutInhibitor::HoldWithSessionManager() {
    QDBusMessage call = QDBusMessage::createMethodCall(kSessionService, kSessionPath,
                                                       kSessionInterface, "Inhibit");
    // `0u` says there is no window, and is unsigned because the argument's D-Bus type is.
    call << QString::fromUtf8(kAppId) << 0u << QString::fromUtf8(kReason) << kLogoutFlag;
    const QDBusMessage reply = QDBusConnection(connectionName_).call(call, QDBus::Block, timeoutMs_);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return false;
    // toUInt gives 0 for a value it cannot convert, so that too counts as not held.
    cookie_ = reply.arguments().at(0).toUInt();
    return cookie_ != 0;
}

// Replies are not checked: the state is cleared even when a call fails, and a later Hold asks
// afresh.
void LogoutInhibitor::Release() {
    if (!portalRequest_.isEmpty()) {
        QDBusConnection(connectionName_).call(QDBusMessage::createMethodCall(kPortalService, portalRequest_,
                                                        kRequestInterface, "Close"),
                         QDBus::Block, timeoutMs_);
        portalRequest_.clear();
    }
    if (cookie_ != 0) {
        QDBusMessage call = QDBusMessage::createMethodCall(kSessionService, kSessionPath,
                                                           kSessionInterface, "Uninhibit");
        call << cookie_;
        QDBusConnection(connectionName_).call(call, QDBus::Block, timeoutMs_);
        cookie_ = 0;
    }
}

} // namespace glintwell::platform
