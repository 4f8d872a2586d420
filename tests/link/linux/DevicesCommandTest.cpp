#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "FakeUsbDevice.h"

namespace glintwell {
namespace {

struct CommandResult {
    int status = -1;
    std::string output; // standard output and standard error together
};

// Runs `glintwell-cli devices` in a child process; the fake devices' requests are answered
// from this process.
CommandResult RunDevicesCommand() {
    CommandResult result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        execl(GLINTWELL_CLI, GLINTWELL_CLI, "devices", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char chunk[512];
    ssize_t n;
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
        if (!test::UnderUmockdev())
            GTEST_SKIP() << "needs umockdev's preload library (run under umockdev-wrapper)";
    }

    test::FakeUsbBus bus_;
};

TEST_F(DevicesCommandTest, ListsEachWriterWithItsRuleLine) {
    bus_.AddDevice(1, 2, 0x1234, 0x0001, {{0x08, {{0x02, 2}, {0x81, 2}}}}); // not a writer
    bus_.AddDevice(3, 17, 0xabcd, 0x00ef, {{0x03, {{0x81, 3}}}, test::WriterInterface()});

    const CommandResult r = RunDevicesCommand();
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Bus 003 Device 017: ID abcd:00ef, interface 1, this user may open it\n"
                            "  SUBSYSTEM==\"usb\", ATTRS{idVendor}==\"abcd\", "
                            "ATTRS{idProduct}==\"00ef\", MODE=\"0660\", TAG+=\"uaccess\"\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("1234"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("/etc/udev/rules.d/70-glintwell.rules"), std::string::npos);
    EXPECT_NE(r.output.find("udevadm control --reload-rules"), std::string::npos);
}

TEST_F(DevicesCommandTest, NoWriterIsAFailureWithAClearMessage) {
    bus_.AddDevice(1, 2, 0x1234, 0x0001, {{0x08, {{0x02, 2}, {0x81, 2}}}});

    const CommandResult r = RunDevicesCommand();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output.rfind("glintwell-cli devices: No writer found", 0), 0u) << r.output;
}

} // namespace
} // namespace glintwell
