#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FakeUsbDevice.h"
#include "LibusbBackend.h"

namespace glintwell {
namespace {

constexpr int kExecFailed = 127;

struct ProbeResult {
    int status = -1;
    std::string output;
};

// Runs the access probe in a child process, as an unprivileged user when this test runs as
// root (root may open any device node, whatever its mode).
ProbeResult RunProbe() {
    ProbeResult result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        if (geteuid() == 0) {
            const gid_t nogroup = 65534;
            const uid_t nobody = 65534;
            if (setgroups(0, nullptr) != 0 || setgid(nogroup) != 0 || setuid(nobody) != 0)
                _exit(kExecFailed);
        }
        execl(GLINTWELL_USB_ACCESS_PROBE, GLINTWELL_USB_ACCESS_PROBE, static_cast<char*>(nullptr));
        _exit(kExecFailed);
    }
    close(fds[1]);
    char chunk[256];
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

TEST(UsbAccessTest, WriterThatThisUserMayNotOpenIsReportedAsPermission) {
    if (!test::UnderUmockdev())
        GTEST_SKIP() << "needs umockdev's preload library (run under umockdev-wrapper)";
    test::FakeUsbBus bus;
    const test::FakeUsbDevice& writer = bus.AddUnansweredWriter(1, 2);
    // A device node nobody may open, as without a udev rule; opening fails before any request
    // could reach the device. The test bed is open to every user: libusb creates its event
    // socket there.
    ASSERT_EQ(chmod((bus.RootDir() + writer.DevNode()).c_str(), 0), 0);
    ASSERT_EQ(chmod(bus.RootDir().c_str(), 0777), 0);
    ASSERT_EQ(chmod((bus.RootDir() + "/ioctl/_default").c_str(), 0777), 0);

    const ProbeResult probe = RunProbe();
    if (probe.status == kExecFailed)
        GTEST_SKIP() << "the probe could not be started as an unprivileged user";
    const std::string noPermission =
        std::to_string(static_cast<int>(UsbOpenFailure::kNoPermission));
    EXPECT_EQ(probe.status, 0);
    EXPECT_EQ(probe.output,
              "open=0 failure=" + noPermission + "\ndevice access=" + noPermission + "\n");
}

} // namespace
} // namespace glintwell
