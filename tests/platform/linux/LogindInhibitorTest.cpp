// The hold on shutdown and sleep on Linux: the inhibitor against a scripted login manager,
// and the real D-Bus path against a login manager of the test's own on a private bus (a
// dbus-daemon started for the test), from the inhibitor itself and from glintwell-cli. The
// hold on logout against a desktop portal and a session manager of the test's own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "HoldOffGroup.h"
#include "LogindInhibitor.h"
#include "LogoutInhibitor.h"

namespace glintwell::platform {
namespace {

// The read end of a pipe whose write end stands for a lock: the lock is let go when every
// copy of the write end is closed, and then the read end sees its end.
class LockWitness {
public:
    LockWitness() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            read_ = ends[0];
            write_ = ends[1];
        }
    }
    ~LockWitness() {
        CloseWriteEnd();
        if (read_ >= 0)
            ::close(read_);
    }
    int WriteEnd() const { return write_; }
    void CloseWriteEnd() {
        if (write_ >= 0)
            ::close(write_);
        write_ = -1;
    }
    // Whether every copy of the write end is closed; waits up to `ms` for it.
    bool LetGo(int ms = 0) const {
        pollfd p{read_, POLLIN, 0};
        return ::poll(&p, 1, ms) == 1 && (p.revents & (POLLHUP | POLLIN)) != 0;
    }

private:
    int read_ = -1;
    int write_ = -1;
};

struct InhibitCall {
    std::string what, who, why, mode;
};

// A login manager that hands out copies of a witness's write end, or refuses.
class ScriptedLoginManager final : public LoginManager {
public:
    ScriptedLoginManager(LockWitness& witness, std::vector<InhibitCall>& calls)
        : witness_(witness), calls_(calls) {}
    int Inhibit(const std::string& what, const std::string& who, const std::string& why,
                const std::string& mode) override {
        calls_.push_back({what, who, why, mode});
        if (refuse)
            return -1;
        return ::fcntl(witness_.WriteEnd(), F_DUPFD_CLOEXEC, 0);
    }
    bool refuse = false;

private:
    LockWitness& witness_;
    std::vector<InhibitCall>& calls_;
};

TEST(LogindInhibitor, HoldsOneBlockingLockOnShutdownAndSleepUntilReleased) {
    LockWitness lock;
    std::vector<InhibitCall> lockCalls;
    LogindInhibitor inhibitor(std::make_unique<ScriptedLoginManager>(lock, lockCalls));
    EXPECT_FALSE(inhibitor.IsHeld());
    ASSERT_TRUE(inhibitor.Hold());
    EXPECT_TRUE(inhibitor.IsHeld());
    EXPECT_TRUE(inhibitor.Hold()); // held already: no second lock
    ASSERT_EQ(lockCalls.size(), 1u);
    EXPECT_EQ(lockCalls[0].what, "shutdown:sleep");
    EXPECT_EQ(lockCalls[0].who, "Glintwell");
    EXPECT_EQ(lockCalls[0].why, "Glintwell is writing the picture to your writer");
    EXPECT_EQ(lockCalls[0].mode, "block");

    lock.CloseWriteEnd(); // from now on only the inhibitor's copy holds it
    EXPECT_FALSE(lock.LetGo());
    inhibitor.Release();
    EXPECT_FALSE(inhibitor.IsHeld());
    EXPECT_TRUE(lock.LetGo());
    inhibitor.Release(); // nothing to let go
}

TEST(LogindInhibitor, ItsEndLetsGoAndARefusalOrNoManagerLeavesNothingHeld) {
    LockWitness lock;
    std::vector<InhibitCall> calls;
    {
        LogindInhibitor inhibitor(std::make_unique<ScriptedLoginManager>(lock, calls));
        ASSERT_TRUE(inhibitor.Hold());
        lock.CloseWriteEnd();
        EXPECT_FALSE(lock.LetGo());
    }
    EXPECT_TRUE(lock.LetGo());

    auto refusing = std::make_unique<ScriptedLoginManager>(lock, calls);
    refusing->refuse = true;
    LogindInhibitor refused(std::move(refusing));
    EXPECT_FALSE(refused.Hold());
    EXPECT_FALSE(refused.IsHeld());
    refused.Release();

    LogindInhibitor none(nullptr);
    EXPECT_FALSE(none.Hold());
    EXPECT_FALSE(none.IsHeld());
}

// --- Over D-Bus

// A login manager of the test's own: answers Inhibit with the write end of a witness.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    explicit FakeLogind(LockWitness& witness) : witness_(witness) {}

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode) {
        const std::lock_guard<std::mutex> lock(mutex);
        calls.push_back({what.toStdString(), who.toStdString(), why.toStdString(),
                         mode.toStdString()});
        return QDBusUnixFileDescriptor(witness_.WriteEnd()); // sends a copy
    }

public:
    std::mutex mutex;
    std::vector<InhibitCall> calls;

private:
    LockWitness& witness_;
};

// A private message bus for the test, ended with it.
class PrivateBus {
public:
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty())
            return;
        process_.start(daemon, {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        if (!process_.waitForStarted(10000))
            return;
        while (process_.state() == QProcess::Running && !process_.canReadLine())
            process_.waitForReadyRead(10000);
        address_ = process_.readLine().trimmed().toStdString();
    }
    ~PrivateBus() {
        process_.terminate();
        process_.waitForFinished(10000);
    }
    const std::string& Address() const { return address_; }

private:
    QProcess process_;
    std::string address_;
};

class LogindOverDBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (bus_.Address().empty())
            GTEST_SKIP() << "no dbus-daemon to start a private bus with";
    }
    // Puts the fake login manager on the bus, answering on a thread of its own while the
    // test's thread waits for its answers.
    void ServeLogind() {
        service_ = QDBusConnection::connectToBus(QString::fromStdString(bus_.Address()),
                                                 "glintwell-test-logind");
        ASSERT_TRUE(service_.isConnected());
        thread_.start();
        logind_.moveToThread(&thread_);
        ASSERT_TRUE(service_.registerObject("/org/freedesktop/login1", &logind_,
                                            QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service_.registerService("org.freedesktop.login1"));
    }
    void TearDown() override {
        if (service_.isConnected()) {
            service_.unregisterService("org.freedesktop.login1");
            service_.unregisterObject("/org/freedesktop/login1");
            QDBusConnection::disconnectFromBus("glintwell-test-logind");
        }
        thread_.quit();
        thread_.wait();
    }

    PrivateBus bus_;
    LockWitness witness_;
    FakeLogind logind_{witness_};
    QThread thread_;
    QDBusConnection service_{QString()};
};

TEST_F(LogindOverDBusTest, TheLockIsTheDescriptorTheLoginManagerReturns) {
    ServeLogind();
    LogindInhibitor inhibitor(NewLoginManagerAt(bus_.Address()));
    ASSERT_TRUE(inhibitor.Hold());
    {
        const std::lock_guard<std::mutex> lock(logind_.mutex);
        ASSERT_EQ(logind_.calls.size(), 1u);
        EXPECT_EQ(logind_.calls[0].what, "shutdown:sleep");
        EXPECT_EQ(logind_.calls[0].who, "Glintwell");
        EXPECT_EQ(logind_.calls[0].why, "Glintwell is writing the picture to your writer");
        EXPECT_EQ(logind_.calls[0].mode, "block");
    }
    witness_.CloseWriteEnd(); // the login manager keeps no copy, as logind's lock list
    EXPECT_FALSE(witness_.LetGo());
    inhibitor.Release();
    // The copies on the way through the bus are let go as the messages are; the wait ends
    // as soon as the last one is.
    EXPECT_TRUE(witness_.LetGo(10000));
}

TEST_F(LogindOverDBusTest, WithoutALoginManagerOnTheBusNothingIsHeld) {
    LogindInhibitor inhibitor(NewLoginManagerAt(bus_.Address()));
    EXPECT_FALSE(inhibitor.Hold());
    EXPECT_FALSE(inhibitor.IsHeld());
}

// glintwell-cli load and restore take one lock while they erase and write, and let it go;
// convert takes none.
TEST_F(LogindOverDBusTest, TheCommandLineToolHoldsWhileItWrites) {
    ServeLogind();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", QString::fromStdString(bus_.Address()));
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
    env.insert("XDG_DATA_HOME", home.path() + "/.local/share");
    const auto run = [&](const QStringList& args) {
        QProcess cli;
        cli.setProcessEnvironment(env);
        cli.setWorkingDirectory(home.path());
        cli.start(GLINTWELL_CLI, args);
        EXPECT_TRUE(cli.waitForFinished(60000));
        EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
        const std::lock_guard<std::mutex> lock(logind_.mutex);
        const std::size_t calls = logind_.calls.size();
        logind_.calls.clear();
        return calls;
    };

    EXPECT_EQ(run({"convert", GLINTWELL_TEST_PICTURE, "-o", home.path() + "/splash.bin",
                   "--format", "3"}),
              0u);
    EXPECT_EQ(run({"load", GLINTWELL_TEST_PICTURE, "--simulate", "16"}), 1u);
    EXPECT_EQ(run({"restore", home.path() + "/splash.bin", "--simulate", "16"}), 1u);

    witness_.CloseWriteEnd();
    EXPECT_TRUE(witness_.LetGo(10000)); // no copy of the lock is left anywhere
}

// --- Logout, over the session bus

// What a desktop service was asked, in order: "inhibit FLAGS REASON", "close", "uninhibit N".
struct ServiceNotes {
    std::mutex mutex;
    std::vector<std::string> calls;
    void Note(std::string call) {
        const std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(std::move(call));
    }
    std::vector<std::string> Taken() {
        const std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(calls, {});
    }
};

// The portal's request object that an inhibition lives on.
class FakePortalRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    explicit FakePortalRequest(ServiceNotes& notes) : notes_(notes) {}
public Q_SLOTS:
    void Close() { notes_.Note("close"); }

private:
    ServiceNotes& notes_;
};

class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
public:
    explicit FakePortal(ServiceNotes& notes) : notes_(notes) {}
public Q_SLOTS:
    QDBusObjectPath Inhibit(const QString& window, uint flags, const QVariantMap& options) {
        static_cast<void>(window);
        notes_.Note("inhibit " + std::to_string(flags) + " " +
                    options.value("reason").toString().toStdString());
        return QDBusObjectPath("/org/freedesktop/portal/desktop/request/1_1/t");
    }

private:
    ServiceNotes& notes_;
};

class FakeSessionManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")
public:
    explicit FakeSessionManager(ServiceNotes& notes) : notes_(notes) {}
public Q_SLOTS:
    uint Inhibit(const QString& app, uint toplevel, const QString& reason, uint flags) {
        static_cast<void>(toplevel);
        notes_.Note("inhibit " + std::to_string(flags) + " " + reason.toStdString() + " " +
                    app.toStdString());
        return 42;
    }
    void Uninhibit(uint cookie) { notes_.Note("uninhibit " + std::to_string(cookie)); }

private:
    ServiceNotes& notes_;
};

class LogoutOverDBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (bus_.Address().empty())
            GTEST_SKIP() << "no dbus-daemon to start a private bus with";
        service_ = QDBusConnection::connectToBus(QString::fromStdString(bus_.Address()),
                                                 "glintwell-test-desktop");
        ASSERT_TRUE(service_.isConnected());
        thread_.start();
        for (QObject* object : {static_cast<QObject*>(&portal_), static_cast<QObject*>(&request_),
                                static_cast<QObject*>(&manager_)})
            object->moveToThread(&thread_);
    }
    void ServePortal() {
        ASSERT_TRUE(service_.registerObject("/org/freedesktop/portal/desktop", &portal_,
                                            QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service_.registerObject("/org/freedesktop/portal/desktop/request/1_1/t",
                                            &request_, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service_.registerService("org.freedesktop.portal.Desktop"));
    }
    void ServeSessionManager() {
        ASSERT_TRUE(service_.registerObject("/org/gnome/SessionManager", &manager_,
                                            QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service_.registerService("org.gnome.SessionManager"));
    }
    void TearDown() override {
        if (service_.isConnected())
            QDBusConnection::disconnectFromBus("glintwell-test-desktop");
        thread_.quit();
        thread_.wait();
    }

    PrivateBus bus_;
    ServiceNotes notes_;
    FakePortal portal_{notes_};
    FakePortalRequest request_{notes_};
    FakeSessionManager manager_{notes_};
    QThread thread_;
    QDBusConnection service_{QString()};
};

TEST_F(LogoutOverDBusTest, ThePortalHoldsOffLogoutUntilItsRequestIsClosed) {
    ServePortal();
    ServeSessionManager(); // not asked: the portal answers first
    LogoutInhibitor inhibitor(bus_.Address());
    ASSERT_TRUE(inhibitor.Hold());
    EXPECT_TRUE(inhibitor.IsHeld());
    EXPECT_TRUE(inhibitor.Hold()); // held already: nothing more asked
    EXPECT_EQ(notes_.Taken(), (std::vector<std::string>{
                                  "inhibit 1 Glintwell is writing the picture to your writer"}));
    inhibitor.Release();
    EXPECT_FALSE(inhibitor.IsHeld());
    EXPECT_EQ(notes_.Taken(), (std::vector<std::string>{"close"}));
    inhibitor.Release();
    EXPECT_TRUE(notes_.Taken().empty());
}

TEST_F(LogoutOverDBusTest, WithoutAPortalTheSessionManagerHoldsItsEndLetsGo) {
    ServeSessionManager();
    {
        LogoutInhibitor inhibitor(bus_.Address());
        ASSERT_TRUE(inhibitor.Hold());
        EXPECT_EQ(notes_.Taken(),
                  (std::vector<std::string>{
                      "inhibit 1 Glintwell is writing the picture to your writer glintwell"}));
    }
    EXPECT_EQ(notes_.Taken(), (std::vector<std::string>{"uninhibit 42"}));
}

TEST_F(LogoutOverDBusTest, WithNeitherNothingIsHeldAndTheLoginManagersHoldStands) {
    LogoutInhibitor inhibitor(bus_.Address());
    EXPECT_FALSE(inhibitor.Hold());
    EXPECT_FALSE(inhibitor.IsHeld());
    inhibitor.Release();

    // Together with the login manager's lock, as the window holds them.
    LockWitness lock;
    std::vector<InhibitCall> calls;
    std::vector<std::unique_ptr<ShutdownHoldOff>> holds;
    holds.push_back(
        std::make_unique<LogindInhibitor>(std::make_unique<ScriptedLoginManager>(lock, calls)));
    holds.push_back(std::make_unique<LogoutInhibitor>(bus_.Address()));
    HoldOffGroup group(std::move(holds));
    EXPECT_TRUE(group.Hold());
    EXPECT_TRUE(group.IsHeld());
    group.Release();
    EXPECT_FALSE(group.IsHeld());
    EXPECT_EQ(calls.size(), 1u);
}

TEST(LogoutInhibitorWithoutBus, ABusThatCannotBeReachedHoldsNothing) {
    LogoutInhibitor inhibitor("unix:path=/nonexistent/glintwell-bus");
    EXPECT_FALSE(inhibitor.Hold());
    EXPECT_FALSE(inhibitor.IsHeld());
}

TEST(LogindInhibitorWithoutBus, ABusThatCannotBeReachedHoldsNothing) {
    LogindInhibitor inhibitor(NewLoginManagerAt("unix:path=/nonexistent/glintwell-bus"));
    EXPECT_FALSE(inhibitor.Hold());
    EXPECT_FALSE(inhibitor.IsHeld());
}

} // namespace
} // namespace glintwell::platform

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "LogindInhibitorTest.moc"
