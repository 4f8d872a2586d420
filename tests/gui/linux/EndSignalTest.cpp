// SIGTERM and SIGHUP (a session that ends, `kill`) to the window, idle and at each stage of a
// Load: idle it closes at once; before the erase the job stops with nothing erased; once the
// erase has begun the whole picture is written, shutdown held off until then, and the window
// closes after it without a box. The signals are real ones sent to this process.
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <functional>
#include <future>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "DialogFixture.h"
#include "EndSignalNotifier.h"
#include "ExpectedSplash.h"
#include "SimulatedWriter.h"
#include "SplashCapability.h"
#include "TestFiles.h"
#include "UsbTransport.h"
#include "WriterCommands.h"

namespace glintwell::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The simulated writer, with a pause point: `pause` runs (on the job's thread) as the writer
// is sent the `count`th request with the command code `code`, before the writer takes it.
class PausingWriter final : public UsbBackend {
public:
    explicit PausingWriter(SimulatedWriter& writer) : writer_(writer) {}
    bool Open() override { return writer_.Open(); }
    void Close() override { writer_.Close(); }
    int Write(std::span<const std::uint8_t> bytes) override {
        if (pause && bytes.size() >= 8 && (bytes[6] | bytes[7] << 8) == code && ++seen == count)
            pause();
        return writer_.Write(bytes);
    }
    int Read(std::span<std::uint8_t> buffer) override { return writer_.Read(buffer); }
    int ReadWithin(std::span<std::uint8_t> buffer, std::chrono::milliseconds limit) override {
        return writer_.ReadWithin(buffer, limit);
    }

    int code = 0;
    int count = 1;
    int seen = 0;
    std::function<void()> pause;

private:
    SimulatedWriter& writer_;
};

enum class Stage { Idle, BeforeTheErase, DuringTheErase, DuringTheBlocks };

struct EndCase {
    int signal;
    Stage stage;
};

class EndSignalTest : public DialogFixture, public ::testing::WithParamInterface<EndCase> {
protected:
    EndSignalTest() { writerTransport = &transport; }

    SimulatedWriter writer{16};
    PausingWriter pausing{writer};
    UsbTransport transport{pausing};
};

TEST_P(EndSignalTest, TheWindowEndsOnlyWhenNoHalfPictureIsLeft) {
    const EndCase c = GetParam();
    const ScopedDataFolder data(folder.filePath("data"));
    const Bytes expected =
        ExpectedSplash(ReadFileBytes(GLINTWELL_TEST_PICTURE), kPixelFormat18Bit);
    Bytes shown = expected;
    std::reverse(shown.begin() + 64, shown.end() - 64);
    writer.PreloadMemory(kFixedSplashAddress, shown);

    CQVGlintwellDlg& dlg = Open();
    dlg.FileName().SetWindowText(QString::fromUtf8(GLINTWELL_TEST_PICTURE));
    // As the program wires it, then the test's own note that the window has taken it.
    EndSignalNotifier ending;
    ASSERT_TRUE(ending.IsWatching());
    QObject::connect(&ending, &EndSignalNotifier::EndRequested, &dlg,
                     &CQVGlintwellDlg::EndProgram);
    std::promise<void> taken;
    std::future<void> takenByWindow = taken.get_future();
    bool told = false;
    QObject::connect(&ending, &EndSignalNotifier::EndRequested, &dlg, [&] {
        if (!std::exchange(told, true))
            taken.set_value();
    });
    QSignalSpy finished(&dlg, &QDialog::finished);

    if (c.stage == Stage::Idle) {
        ASSERT_EQ(::kill(::getpid(), c.signal), 0);
        ASSERT_TRUE(finished.wait(30000));
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_TRUE(writer.RequestsWithCode(kCmdIdentify).empty());
        return;
    }
    // Before the erase: while the picture the writer shows is read back for its backup.
    pausing.code = c.stage == Stage::BeforeTheErase   ? kCmdReadMemory
                   : c.stage == Stage::DuringTheErase ? kCmdErase
                                                      : kCmdWriteBlock;
    pausing.count = c.stage == Stage::DuringTheBlocks ? 3 : 1;
    pausing.pause = [&] {
        ::kill(::getpid(), c.signal);
        takenByWindow.wait_for(std::chrono::seconds(30));
    };
    QTest::mouseClick(dlg.LoadButton(), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_TRUE(dlg.IsEnding());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.IsLoadRunning());
    EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
    EXPECT_FALSE(writer.IsOpen());
    if (c.stage == Stage::BeforeTheErase) {
        EXPECT_TRUE(writer.RequestsWithCode(kCmdErase).empty());
        EXPECT_TRUE(writer.ReadMemory(kFixedSplashAddress, shown.size()) == shown);
        EXPECT_TRUE(LogText().contains("Stopped before the old picture was erased"));
    } else {
        EXPECT_EQ(writer.RequestsWithCode(kCmdWriteBlock).size(), 18u);
        EXPECT_TRUE(writer.ReadMemory(kFixedSplashAddress, expected.size()) == expected);
        EXPECT_EQ(*shutdownNotes, (std::vector<std::string>{"hold", "release"}));
        EXPECT_TRUE(LogText().contains("has been loaded"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachSignalAtEachStage, EndSignalTest,
    ::testing::Values(EndCase{SIGTERM, Stage::Idle}, EndCase{SIGTERM, Stage::BeforeTheErase},
                      EndCase{SIGTERM, Stage::DuringTheErase},
                      EndCase{SIGTERM, Stage::DuringTheBlocks}, EndCase{SIGHUP, Stage::Idle},
                      EndCase{SIGHUP, Stage::BeforeTheErase},
                      EndCase{SIGHUP, Stage::DuringTheErase},
                      EndCase{SIGHUP, Stage::DuringTheBlocks}),
    [](const ::testing::TestParamInfo<EndCase>& info) {
        const char* stage = info.param.stage == Stage::Idle             ? "Idle"
                            : info.param.stage == Stage::BeforeTheErase ? "BeforeTheErase"
                            : info.param.stage == Stage::DuringTheErase ? "DuringTheErase"
                                                                        : "DuringTheBlocks";
        return std::string(info.param.signal == SIGTERM ? "Sigterm" : "Sighup") + stage;
    });

} // namespace
} // namespace glintwell::test
