#pragma once

// Holding off logout on Linux where the desktop offers it, over the session bus (QtDBus):
// the desktop portal's org.freedesktop.portal.Inhibit with the logout flag, held until its
// request is closed; where there is no portal, the GNOME session manager's
// org.gnome.SessionManager.Inhibit with the logout flag, held until Uninhibit. Best effort:
// without a session bus or either service nothing is held and nothing is said. Used on one
// thread.

#include <cstdint>
#include <string>

#include <QString>

#include "ShutdownHoldOff.h"

namespace glintwell::platform {

class LogoutInhibitor final : public ShutdownHoldOff {
public:
    static constexpr std::uint32_t kLogoutFlag = 1; // both services' "logout" bit
    static constexpr char kAppId[] = "glintwell";

    // On the session bus; or on the bus at `address` (a D-Bus address). The calls wait at
    // most `timeoutMs` for an answer.
    explicit LogoutInhibitor(const std::string& address = {}, int timeoutMs = 2000);
    ~LogoutInhibitor() override;
    LogoutInhibitor(const LogoutInhibitor&) = delete;
    LogoutInhibitor& operator=(const LogoutInhibitor&) = delete;

    bool Hold() override;
    void Release() override;
    bool IsHeld() const override { return !portalRequest_.isEmpty() || cookie_ != 0; }

private:
    bool HoldWithPortal();
    bool HoldWithSessionManager();

    QString connectionName_; // a connection of its own, let go with the inhibitor
    int timeoutMs_;
    QString portalRequest_;  // the portal's request object while held through it
    std::uint32_t cookie_ = 0; // the session manager's cookie while held through it
};

} // namespace glintwell::platform
