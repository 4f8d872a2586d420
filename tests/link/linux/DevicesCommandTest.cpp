/*
 * Runs the command-line program as a child process against fake USB devices and checks its exit
 * status and the text it prints. A test first adds devices to the bus, then calls
 * RunDevicesCommand, which collects the output through a pipe until the child ends. The child
 * inherits the environment, and with it umockdev's preload library, so it sees the fake devices
 * instead of real ones. Afterwards the events logged by the fake devices show whether the command
 * touched them.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "FakeUsbDevice.h"

namespace glintwell {
namespace {

// The status stays -1 when the child could not be started or did not exit by itself, for example
// when a signal ended it.
struct CommandResult {
    int status = -1;
    std::string output; // standard output and standard error together
};

// Runs `glintwell-cli COMMAND` (devices unless told) in a child process; the fake devices'
// requests are answered from this process.
CommandResult RunDevicesCommand(const char* command = "devices") {
    CommandResult result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    // When fork fails the parent still goes on below: it closes the write end, reads the end of
    // the pipe at once and returns with status -1.
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // Both streams go into the same pipe, so that one string holds messages and errors alike.
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        execl(GLINTWELL_CLI, GLINTWELL_CLI, command, static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit leaves out the exit handlers and stdio buffers
        // copied from the test process, which must not run or be written twice.
        _exit(127);
    }
    // The parent's copy of the write end has to go, or the loop below would never see the end of
    // the pipe.
    close(fds[1]);
    char chunk[512];
    ssize_t n;
    // Reads to the end before waiting for the child: a child that filled the pipe with nobody
    // reading would block and never exit. An interrupted read is repeated; 0 or another error ends
    // the loop.
    while ((n = read(fds[0], chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            result.output.append(chunk, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

class DevicesCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the preload library the child would look at the machine's real devices, so the
        // test is skipped.
        if (!test::UnderUmockdev())
            GTEST_SKIP() << "needs umockdev's preload library (run under umockdev-wrapper)";
    }

    test::FakeUsbBus bus_;
};

TEST_F(DevicesCommandTest, ListsEachWriterWithItsRuleLine) {
    bus_.AddDevice(1, 2, 0x1234, 0x0001, {{0x08, {{0x02, 2}, {0x81, 2}}}}); // not a writer
    // The writer's interface comes second here, after a class 3 interface, so the listing must say
    // interface 1 and not simply 0.
    bus_.AddDevice(3, 17, 0xabcd, 0x00ef, {{0x03, {{0x81, 3}}}, test::WriterInterface()});

    const CommandResult r = RunDevicesCommand();
    EXPECT_EQ(r.status, 0) << r.output;
    // The bus and device numbers are padded to three decimal digits and the IDs to four hex
    // digits, as in 017 and 00ef.
    EXPECT_NE(r.output.find("Bus 003 Device 017: ID abcd:00ef, interface 1, this user may open it\n"
                            "  SUBSYSTEM==\"usb\", ATTRS{idVendor}==\"abcd\", "
                            "ATTRS{idProduct}==\"00ef\", MODE=\"0660\", TAG+=\"uaccess\", "
                            "ENV{GLINTWELL_WRITER}=\"1\"\n"),
              std::string::npos)
        << r.output;
    // The storage device must not show up anywhere, neither in the list nor in a rule line.
    EXPECT_EQ(r.output.find("1234"), std::string::npos) << r.output;
    // Where it is connected, as --device takes it.
    EXPECT_NE(r.output.find("  connected at bus 3, port "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("(--device \"bus 3, port "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("/etc/udev/rules.d/70-glintwell.rules"), std::string::npos);
    EXPECT_NE(r.output.find("udevadm control --reload-rules"), std::string::npos);
}

TEST_F(DevicesCommandTest, ASerialAdapterHeldByItsDriverIsListedAndLeftAlone) {
    // One vendor-specific interface with exactly the writer's endpoints, as such adapters have.
    test::FakeUsbDevice& adapter = bus_.AddDevice(1, 2, 0x0403, 0x6001, {test::WriterInterface()});
    // The bound driver is what tells this adapter from a writer; its interface and endpoints are
    // the same.
    bus_.BindDriver(adapter, 0, "ftdi_sio");
    test::FakeUsbDevice& writer = bus_.AddWriter(1, 5, 0x1d50, 0x6018);

    const CommandResult r = RunDevicesCommand();
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Bus 001 Device 002: ID 0403:6001, interface 0, in use by driver "
                            "ftdi_sio, not a writer\n"),
              std::string::npos)
        << r.output;
    // The adapter is listed, but no rule line is offered that would open it to the user.
    EXPECT_EQ(r.output.find("ATTRS{idProduct}==\"6001\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Bus 001 Device 005: ID 1d50:6018, interface 0, this user may open "
                            "it\n"),
              std::string::npos)
        << r.output;
    // The fake does not log questions about capabilities or the bound driver. An empty list
    // therefore means that nothing was detached, claimed or submitted.
    EXPECT_TRUE(adapter.Events().empty());
    EXPECT_EQ(writer.CountEvents("submit"), 0); // listing sends nothing to a writer either

    // With the writer gone only the adapter is left. It is still listed, but the command now
    // counts as failed.
    bus_.Remove(writer);
    const CommandResult alone = RunDevicesCommand();
    EXPECT_EQ(alone.status, 1) << alone.output;
    EXPECT_NE(alone.output.find("in use by driver ftdi_sio, not a writer"), std::string::npos);
    EXPECT_NE(alone.output.find("glintwell-cli devices: No writer found"), std::string::npos);
    EXPECT_TRUE(adapter.Events().empty());

    // Both commands name the adapter and why it is not a writer, instead of saying that no
    // device has the writer's interface.
    for (const char* command : {"devices", "identify"}) {
        SCOPED_TRACE(command);
        const CommandResult named = RunDevicesCommand(command);
        EXPECT_EQ(named.status, 1) << named.output;
        EXPECT_NE(named.output.find("Bus 001 Device 002 (ID 0403:6001) has the writer's "
                                    "interface, but it is held by ftdi_sio: not a writer."),
                  std::string::npos)
            << named.output;
        EXPECT_EQ(named.output.find("no connected USB device has the writer's interface"),
                  std::string::npos)
            << named.output;
    }
    EXPECT_TRUE(adapter.Events().empty());
}

TEST_F(DevicesCommandTest, ADeviceWithMoreThanTheWritersInterfaceIsLeftAloneUntilNamed) {
    // The third endpoint, 0x83, is what makes this more than the writer's interface.
    test::FakeUsbDevice& device =
        bus_.AddDevice(2, 3, 0x1234, 0x0042, {{0xFF, {{0x02, 2}, {0x81, 2}, {0x83, 3}}}});

    const CommandResult r = RunDevicesCommand();
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Bus 002 Device 003: ID 1234:0042, interface 0, left alone"),
              std::string::npos)
        << r.output;
    // The refusal also shows the property that a udev rule would set to name this device.
    EXPECT_NE(r.output.find("ENV{GLINTWELL_WRITER}=\"1\""), std::string::npos) << r.output;

    // Nothing but the udev property changes between the two runs, so it alone turns the failure
    // into a success.
    bus_.NameWriter(device);
    const CommandResult named = RunDevicesCommand();
    EXPECT_EQ(named.status, 0) << named.output;
    EXPECT_NE(named.output.find("Bus 002 Device 003: ID 1234:0042, interface 0, named the writer "
                                "by a udev rule, this user may open it\n"),
              std::string::npos)
        << named.output;
    // Covers both runs: being named does not make the listing touch the device either.
    EXPECT_TRUE(device.Events().empty());
}

TEST_F(DevicesCommandTest, NoWriterIsAFailureWithAClearMessage) {
    bus_.AddDevice(1, 2, 0x1234, 0x0001, {{0x08, {{0x02, 2}, {0x81, 2}}}});

    const CommandResult r = RunDevicesCommand();
    EXPECT_EQ(r.status, 1);
    // A find from position 0 that returns 0 means that the output starts with this message, with
    // nothing printed before it.
    EXPECT_EQ(r.output.rfind("glintwell-cli devices: No writer found", 0), 0u) << r.output;
}

} // namespace
} // namespace glintwell
