// glintwell-cli load through real libusb against an emulated writer, sent each signal that
// ends a program at each stage of the job (before the erase, during the erase, while the
// blocks are written): Ctrl+C stops at the next safe point and the next Load takes the whole
// picture; the others stop before the erase and, once it has begun, write the whole picture
// first, even when the terminal has gone. The writer's side runs in this process; the
// command runs as a child process, as a user runs it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <poll.h>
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
            if (request.size() >= 8 && pauseAt_.has_value()) {
                const int code = request[6] | request[7] << 8;
                if (code == pauseAt_->code && ++seen_ == pauseAt_->count)
                    SignalAndWaitForTheNote();
            }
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

    // Where the command is sent its signal: while the writer takes the `count`th request
    // (1 first) with this command code, whose answer waits until the command has said what
    // it will do (so the request to stop is in before the step ends).
    struct PausePoint {
        int code = 0;
        int count = 1;
    };

    // The signal to the command, then its note awaited; with `hangUp_` the command's output
    // is then closed, as a terminal that has gone, before the request is answered.
    void SignalAndWaitForTheNote() {
        ::kill(child_.load(), signal_);
        std::unique_lock lock(mutex_);
        noted_.wait_for(lock, std::chrono::seconds(30), [this] {
            const bool noted = err_.find(signal_ == SIGINT ? "Stopping at the next safe point"
                                                           : "Ending on ") != std::string::npos;
            return noted && (!hangUp_ || outputClosed_);
        });
    }

    struct Result {
        int status = -1;
        int killedBy = 0; // the signal that ended the command, if one did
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
            outputClosed_ = false;
            seen_ = 0;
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
        // Both outputs read in one thread; with hangUp_ both are closed once the note is in.
        std::thread reader([&] {
            pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
            int open = 2;
            char chunk[512];
            while (open > 0) {
                if (::poll(fds, 2, -1) < 0) {
                    if (errno == EINTR)
                        continue;
                    break;
                }
                for (pollfd& fd : fds) {
                    if (fd.fd < 0 || fd.revents == 0)
                        continue;
                    const ssize_t n = ::read(fd.fd, chunk, sizeof chunk);
                    if (n < 0 && errno == EINTR)
                        continue;
                    std::lock_guard lock(mutex_);
                    if (n <= 0) {
                        fd.fd = -1;
                        --open;
                        continue;
                    }
                    (fd.fd == out[0] ? r.out : err_).append(chunk, static_cast<std::size_t>(n));
                    noted_.notify_all();
                }
                std::lock_guard lock(mutex_);
                if (hangUp_ && err_.find("Ending on ") != std::string::npos) {
                    ::close(out[0]);
                    ::close(err[0]);
                    out[0] = err[0] = -1;
                    outputClosed_ = true;
                    noted_.notify_all();
                    break;
                }
            }
        });
        reader.join();
        for (const int fd : {out[0], err[0]})
            if (fd >= 0)
                ::close(fd);
        int status = 0;
        if (child > 0 && ::waitpid(child, &status, 0) == child) {
            if (WIFEXITED(status))
                r.status = WEXITSTATUS(status);
            else if (WIFSIGNALED(status))
                r.killedBy = WTERMSIG(status);
        }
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
    std::optional<PausePoint> pauseAt_; // none: the command runs unsignalled
    int seen_ = 0;                      // requests with the pause point's code so far
    int signal_ = SIGINT;
    bool hangUp_ = false;
    bool outputClosed_ = false; // under mutex_
    std::mutex mutex_;
    std::condition_variable noted_;
    std::string err_;
};

TEST_F(LoadCommandStopTest, CtrlCDuringTheWriteStopsAfterThatBlockAndTheNextLoadWorks) {
    PreloadPicture();
    pauseAt_ = PausePoint{kCmdWriteBlock, 3};
    const Result stopped = Load();
    EXPECT_EQ(stopped.status, 6) << stopped.err;
    EXPECT_EQ(writer_.RequestsWithCode(kCmdWriteBlock).size(), 3u);
    EXPECT_NE(stopped.err.find("Stopped: Stopped after block 3 of 18: the writer now holds part "
                               "of the new picture."),
              std::string::npos)
        << stopped.err;
    EXPECT_NE(stopped.out.find("Backup of the replaced picture: "), std::string::npos)
        << stopped.out;

    pauseAt_.reset();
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

// Each signal at each stage. Nothing is erased when the signal comes before the erase; once
// the erase has begun, only Ctrl+C leaves the writer without its whole new picture.
enum class Stage { BeforeTheErase, DuringTheErase, DuringTheBlocks };

struct SignalCase {
    int signal;
    Stage stage;
    bool hangUp; // the command's output closed after its note, as a terminal that has gone
};

std::string CaseName(const ::testing::TestParamInfo<SignalCase>& info) {
    const char* signal = info.param.signal == SIGINT    ? "Sigint"
                         : info.param.signal == SIGTERM ? "Sigterm"
                         : info.param.signal == SIGHUP  ? "Sighup"
                                                        : "Sigquit";
    const char* stage = info.param.stage == Stage::BeforeTheErase   ? "BeforeTheErase"
                        : info.param.stage == Stage::DuringTheErase ? "DuringTheErase"
                                                                    : "DuringTheBlocks";
    return std::string(signal) + stage + (info.param.hangUp ? "TerminalGone" : "");
}

class LoadCommandSignalTest : public LoadCommandStopTest,
                              public ::testing::WithParamInterface<SignalCase> {};

TEST_P(LoadCommandSignalTest, StopsBeforeTheEraseOrLeavesAWholePictureUnlessCtrlC) {
    const SignalCase c = GetParam();
    const Bytes shown = PreloadPicture();
    const Bytes expected =
        test::ExpectedSplash(test::ReadFileBytes(GLINTWELL_TEST_PICTURE), kPixelFormat18Bit);
    signal_ = c.signal;
    hangUp_ = c.hangUp;
    switch (c.stage) {
    case Stage::BeforeTheErase: // while the picture shown is read back for its backup
        pauseAt_ = PausePoint{kCmdReadMemory, 1};
        break;
    case Stage::DuringTheErase:
        pauseAt_ = PausePoint{kCmdErase, 1};
        break;
    case Stage::DuringTheBlocks:
        pauseAt_ = PausePoint{kCmdWriteBlock, 3};
        break;
    }
    const Result r = Load();
    EXPECT_EQ(r.killedBy, 0) << r.err;
    const std::size_t blocks = writer_.RequestsWithCode(kCmdWriteBlock).size();

    if (c.stage == Stage::BeforeTheErase) {
        EXPECT_EQ(r.status, 6) << r.err;
        EXPECT_NE(r.err.find("Stopped before the old picture was erased: the writer still "
                             "shows it."),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(writer_.RequestsWithCode(kCmdErase).empty());
        EXPECT_EQ(blocks, 0u);
        EXPECT_TRUE(writer_.ReadMemory(kFixedSplashAddress, shown.size()) == shown);
    } else if (c.signal == SIGINT) {
        EXPECT_EQ(r.status, 6) << r.err;
        EXPECT_EQ(blocks, c.stage == Stage::DuringTheErase ? 0u : 3u);
    } else {
        // The whole picture, as if nothing had come.
        if (!c.hangUp) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.err.find("has been loaded"), std::string::npos) << r.err;
        }
        EXPECT_EQ(blocks, 18u);
        EXPECT_TRUE(writer_.ReadMemory(kFixedSplashAddress, expected.size()) == expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachSignalAtEachStage, LoadCommandSignalTest,
    ::testing::Values(SignalCase{SIGINT, Stage::BeforeTheErase, false},
                      SignalCase{SIGINT, Stage::DuringTheErase, false},
                      SignalCase{SIGTERM, Stage::BeforeTheErase, false},
                      SignalCase{SIGTERM, Stage::DuringTheErase, false},
                      SignalCase{SIGTERM, Stage::DuringTheBlocks, false},
                      SignalCase{SIGHUP, Stage::BeforeTheErase, false},
                      SignalCase{SIGHUP, Stage::DuringTheErase, false},
                      SignalCase{SIGHUP, Stage::DuringTheBlocks, false},
                      SignalCase{SIGHUP, Stage::DuringTheBlocks, true},
                      SignalCase{SIGQUIT, Stage::BeforeTheErase, false},
                      SignalCase{SIGQUIT, Stage::DuringTheErase, false},
                      SignalCase{SIGQUIT, Stage::DuringTheBlocks, false}),
    CaseName);

} // namespace
} // namespace glintwell
