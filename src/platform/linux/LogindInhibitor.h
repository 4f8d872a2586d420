#pragma once

// Holding off shutdown and sleep on Linux with the login manager's inhibitor locks: logind's
// org.freedesktop.login1.Manager.Inhibit over D-Bus (QtDBus), in "block" mode, held as the
// file descriptor the call returns until it is closed.

#include <memory>
#include <string>

#include "ShutdownHoldOff.h"

namespace glintwell::platform {

// The part of the login manager the inhibitor uses.
class LoginManager {
public:
    virtual ~LoginManager() = default;
    // Takes an inhibitor lock on `what` ("shutdown:sleep") for `who`, saying `why`, in
    // `mode` ("block"). Returns the descriptor that holds the lock, now the caller's to
    // close (which lets go), or -1 when there is no login manager or it refused.
    virtual int Inhibit(const std::string& what, const std::string& who, const std::string& why,
                        const std::string& mode) = 0;
};

// logind on the system bus. Its calls wait at most `timeoutMs` for an answer.
std::unique_ptr<LoginManager> NewSystemLoginManager(int timeoutMs = 2000);
// logind on a connection of its own to the system bus, for a program without a Qt
// application object (the command-line tool), which Qt's shared system-bus connection
// expects.
std::unique_ptr<LoginManager> NewPrivateSystemLoginManager(int timeoutMs = 2000);
// The same service on the bus at `address` (a D-Bus address such as "unix:path=...").
std::unique_ptr<LoginManager> NewLoginManagerAt(const std::string& address,
                                                int timeoutMs = 2000);

// Holds an inhibitor lock on shutdown and sleep from Hold to Release (or its end), when the
// login manager gives one. Used on one thread.
class LogindInhibitor final : public ShutdownHoldOff {
public:
    static constexpr char kWhat[] = "shutdown:sleep";
    static constexpr char kWho[] = "Glintwell";
    static constexpr char kMode[] = "block";

    explicit LogindInhibitor(std::unique_ptr<LoginManager> manager);
    ~LogindInhibitor() override;
    LogindInhibitor(const LogindInhibitor&) = delete;
    LogindInhibitor& operator=(const LogindInhibitor&) = delete;

    bool Hold() override;
    void Release() override;
    bool IsHeld() const override { return lock_ >= 0; }

private:
    std::unique_ptr<LoginManager> manager_;
    int lock_ = -1; // the lock's descriptor while held
};

} // namespace glintwell::platform
