// glintwell-cli load through real libusb against an emulated writer, interrupted with
// SIGINT while it writes: the job stops after the block under way, says so, and the next
// Load takes the whole picture. The writer's side runs in this process; the command runs as
// a child process, as a user runs it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "ExpectedSplash.h"
#include "FakeUsbDevice.h"
#include "SimulatedWriter.h"
#include "SplashCapability.h"
#include "TestFiles.h"
#include "UsbTransport.h"
#include "WriterCommands.h"

extern char** environ;

namespace glintwell {
namespace {

using Bytes = std::vector<std::uint8_t>;

class LoadCommandStopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::UnderUmockdev())
            GTEST_SKIP() << "needs umockdev's preload library (run under umockdev-wrapper)";
        ASSERT_TRUE(writer_.Open());
        test::FakeUsbDevice& device = bus_.AddWriter(1, 2);
        device.SetResponder([this](const Bytes& request) -> std::optional<Bytes> {
            if (request.size() >= 8 && (request[6] | request[7] << 8) == kCmdWriteBlock &&
                ++blocks_ == interruptAtBlock_)
                InterruptAndWaitForTheNote();
            if (writer_.Write(request) != static_cast<int>(request.size()))
                return std::nullopt;
            Bytes reply(kReadRequestSize);
            const int n = writer_.Read(reply);
            if (n < 0)
                return std::nullopt;
            reply.resize(static_cast<std::size_t>(n));
            return reply;
        });
    }

    // SIGINT to the command while its block is on the way, and its answer only once the
    // command has said that it will stop (so the stop is asked for before the block ends).
    void InterruptAndWaitForTheNote() {
        ::kill(child_.load(), SIGINT);
        std::unique_lock lock(mutex_);
        noted_.wait_for(lock, std::chrono::seconds(30), [this] {
            return err_.find("Stopping at the next safe point") != std::string::npos;
        });
    }

    struct Result {
        int status = -1;
        std::string out;
        std::string err;
    };

    // `glintwell-cli load PICTURE [OPTION]` with a home folder of its own.
    Result Load(std::string option = {}) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view var = *e;
            if (!var.starts_with("HOME=") && !var.starts_with("XDG_"))
                env.emplace_back(var);
        }
        env.push_back("HOME=" + home_.Path().string());
        env.push_back("XDG_CONFIG_HOME=" + home_.File(".config"));
        env.push_back("XDG_DATA_HOME=" + home_.File(".local/share"));
        std::vector<char*> envp;
        for (std::string& v : env)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string picture = GLINTWELL_TEST_PICTURE;

        int out[2];
        int err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0)
            return {};
        {
            std::lock_guard lock(mutex_);
            err_.clear();
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            ::close(out[0]);
            ::close(err[0]);
            char load[] = "load";
            char* argv[] = {const_cast<char*>(GLINTWELL_CLI), load, picture.data(),
                            option.empty() ? nullptr : option.data(), nullptr};
            ::execve(GLINTWELL_CLI, argv, envp.data());
            ::_exit(127);
        }
        child_ = child;
        ::close(out[1]);
        ::close(err[1]);
        Result r;
        std::thread errReader([&] {
            char chunk[512];
            ssize_t n;
            while ((n = ::read(err[0], chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR)) {
                if (n <= 0)
                    continue;
                std::lock_guard lock(mutex_);
                err_.append(chunk, static_cast<std::size_t>(n));
                noted_.notify_all();
            }
        });
        char chunk[512];
        ssize_t n;
        while ((n = ::read(out[0], chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                r.out.append(chunk, static_cast<std::size_t>(n));
        errReader.join();
        ::close(out[0]);
        ::close(err[0]);
        int status = 0;
        if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
            r.status = WEXITSTATUS(status);
        std::lock_guard lock(mutex_);
        r.err = err_;
        return r;
    }

    // The writer shows a picture (another than the test's), so that a Load keeps a backup.
    Bytes PreloadPicture() {
        Bytes shown =
            test::ExpectedSplash(test::ReadFileBytes(GLINTWELL_TEST_PICTURE), kPixelFormat18Bit);
        std::reverse(shown.begin() + 64, shown.end() - 64);
        writer_.PreloadMemory(kFixedSplashAddress, shown);
        return shown;
    }

    test::FakeUsbBus bus_;
    SimulatedWriter writer_{16};
    test::TempDir home_;
    std::atomic<pid_t> child_{0};
    std::atomic<int> blocks_{0};
    int interruptAtBlock_ = 0; // the block write that is interrupted (1 first), 0 none
    std::mutex mutex_;
    std::condition_variable noted_;
    std::string err_;
};

TEST_F(LoadCommandStopTest, CtrlCDuringTheWriteStopsAfterThatBlockAndTheNextLoadWorks) {
    PreloadPicture();
    interruptAtBlock_ = 3;
    const Result stopped = Load();
    EXPECT_EQ(stopped.status, 6) << stopped.err;
    EXPECT_EQ(writer_.RequestsWithCode(kCmdWriteBlock).size(), 3u);
    EXPECT_NE(stopped.err.find("Stopped: Stopped after block 3 of 18: the writer now holds part "
                               "of the new picture."),
              std::string::npos)
        << stopped.err;
    EXPECT_NE(stopped.out.find("Backup of the replaced picture: "), std::string::npos)
        << stopped.out;

    interruptAtBlock_ = 0;
    writer_.ClearRequests();
    const Result again = Load();
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(writer_.RequestsWithCode(kCmdWriteBlock).size(), 18u);
    const Bytes expected =
        test::ExpectedSplash(test::ReadFileBytes(GLINTWELL_TEST_PICTURE), kPixelFormat18Bit);
    EXPECT_TRUE(writer_.ReadMemory(kFixedSplashAddress, expected.size()) == expected);
}

// No backup can be made (a plain file where the data folder would be): the command says
// why and ends with status 7 before anything is erased; --no-backup loads all the same.
TEST_F(LoadCommandStopTest, ALoadThatCannotKeepABackupErasesNothing) {
    const Bytes shown = PreloadPicture();
    ASSERT_TRUE(test::WriteFileText(home_.File(".local"), "x"));
    const Result refused = Load();
    EXPECT_EQ(refused.status, 7) << refused.err;
    EXPECT_TRUE(refused.err.starts_with("Backup Error: No backup could be made of the picture "
                                        "your writer shows now (cannot make the folder " +
                                        home_.File(".local/share/glintwell/backups")))
        << refused.err;
    EXPECT_NE(refused.err.find("Nothing was erased; with --no-backup the job goes on without "
                               "one.\n"),
              std::string::npos)
        << refused.err;
    EXPECT_TRUE(writer_.RequestsWithCode(kCmdErase).empty());
    EXPECT_TRUE(writer_.ReadMemory(kFixedSplashAddress, shown.size()) == shown);

    // --no-backup: not even read back.
    writer_.ClearRequests();
    const Result loaded = Load("--no-backup");
    EXPECT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(writer_.RequestsWithCode(kCmdErase).size(), 1u);
    EXPECT_TRUE(writer_.RequestsWithCode(kCmdReadMemory).empty());
}

// Two writers on the bus: the command does not guess. It lists both, with their models and
// where they are connected, ends with status 8 with neither erased, and loads the one that
// --device names.
TEST_F(LoadCommandStopTest, WithTwoWritersOnlyTheOneNamedWithDeviceIsLoaded) {
    SimulatedWriter other(19);
    ASSERT_TRUE(other.Open());
    test::FakeUsbDevice& device = bus_.AddWriter(1, 3);
    device.SetResponder([&other](const Bytes& request) -> std::optional<Bytes> {
        if (other.Write(request) != static_cast<int>(request.size()))
            return std::nullopt;
        Bytes reply(kReadRequestSize);
        const int n = other.Read(reply);
        if (n < 0)
            return std::nullopt;
        reply.resize(static_cast<std::size_t>(n));
        return reply;
    });

    const Result asked = Load();
    EXPECT_EQ(asked.status, 8) << asked.err;
    EXPECT_NE(asked.err.find("More than one writer is connected; nothing was written to any of "
                             "them. Choose one with --device:\n"),
              std::string::npos)
        << asked.err;
    const std::size_t line = asked.err.find("   Kestova Full Machine (type 19)\n");
    ASSERT_NE(line, std::string::npos) << asked.err;
    EXPECT_NE(asked.err.find("   Ondara (type 16)\n"), std::string::npos) << asked.err;
    EXPECT_TRUE(writer_.RequestsWithCode(kCmdErase).empty());
    EXPECT_TRUE(other.RequestsWithCode(kCmdErase).empty());

    // The location of the type 19, as the list gives it: --device "bus 1, port N".
    const std::size_t open = asked.err.rfind("--device \"", line);
    ASSERT_NE(open, std::string::npos);
    const std::string location =
        asked.err.substr(open + 10, asked.err.find('"', open + 10) - (open + 10));
    EXPECT_TRUE(location.starts_with("bus 1, port ")) << location;
    const Result loaded = Load("--device=" + location);
    EXPECT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(other.RequestsWithCode(kCmdWriteBlock).size(), 12u);
    EXPECT_TRUE(writer_.RequestsWithCode(kCmdErase).empty());
}

} // namespace
} // namespace glintwell
