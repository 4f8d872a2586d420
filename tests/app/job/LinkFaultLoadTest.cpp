// The Load job on a writer that behaves as writers do when things go wrong: a reply that
// comes after the job stopped waiting for it, a slow erase, a cable pulled during the
// block writes. One Load may fail with its message; the next Load on the same writer works.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "ActivityLog.h"
#include "LoadWorkflow.h"
#include "ReadBack.h"
#include "SimulatedWriter.h"
#include "SystemFiles.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "UsbTransport.h"
#include "WriterCommands.h"

namespace glintwell {
namespace {

using std::chrono::milliseconds;
using test::RecordingUi;
using test::UiEvent;

constexpr char kPicture[] = GLINTWELL_TEST_PICTURE;
constexpr std::uint32_t kSplashAddress = 0x00E80000; // type 16
constexpr std::uint32_t kSplashLength = 1152128;

class LinkFaultLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::UseUtc();
        ASSERT_TRUE(std::filesystem::copy_file(kPicture, picture_));
        writer_.SetClock(clock_); // the writer's replies take time on the job's clock
    }

    // One Load; returns its outcome and its one message box.
    std::pair<LoadOutcome, UiEvent> Load() {
        writer_.ClearRequests();
        RecordingUi ui({picture_});
        LoadWorkflow workflow(log_, settings_, *file_, transport_, clock_);
        const LoadOutcome outcome = workflow.Run(ui);
        const auto messages = ui.Of(UiEvent::Message);
        EXPECT_EQ(messages.size(), 1u);
        return {outcome, messages.empty() ? UiEvent{} : messages.back()};
    }

    // The Load that just ran has left the whole image in the writer, as its blocks carried it.
    void ExpectImageWritten() const {
        std::vector<std::uint8_t> sent;
        for (const RecordedRequest& r : writer_.RequestsWithCode(kCmdWriteBlock))
            sent.insert(sent.end(), r.data.begin(), r.data.begin() + r.header.params[1]);
        ASSERT_EQ(sent.size(), kSplashLength);
        EXPECT_TRUE(writer_.ReadMemory(kSplashAddress, kSplashLength) == sent);
    }

    std::string Log() const { return test::ReadFileText(dir_.File("QVUpdate.log")); }

    test::TempDir dir_;
    std::string picture_ = dir_.File("picture.jpg");
    test::FakeClock clock_;
    std::unique_ptr<LogFile> logFile_ = platform::NewLogFile();
    ActivityLog log_{*logFile_, clock_, dir_.Path().string(), "2.000"};
    test::MemorySettingsStore settings_;
    std::unique_ptr<PictureFile> file_ = platform::NewPictureFile();
    SimulatedWriter writer_{16};
    UsbTransport transport_{writer_};
};

struct LateRow {
    const char* name;
    std::size_t request; // 0 identify, 1 erase, 2... the block writes (type 16)
    LoadOutcome outcome;
    const char* text; // %s: the picture's file name
    const char* caption;
};

void PrintTo(const LateRow& row, std::ostream* os) {
    *os << row.name;
}

class LateReplyLoadTest : public LinkFaultLoadTest,
                          public ::testing::WithParamInterface<LateRow> {};

TEST_P(LateReplyLoadTest, EndsThisLoadWithItsMessageAndTheNextLoadWorks) {
    const LateRow& row = GetParam();
    writer_.ReplyLateTo(row.request);

    const auto [outcome, box] = Load();
    EXPECT_EQ(outcome, row.outcome);
    std::string text = row.text;
    if (const auto at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, picture_);
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.caption, row.caption);
    EXPECT_NE(Log().find(text + "\n"), std::string::npos);
    // Out of step after the reply did not come: nothing more was sent.
    EXPECT_EQ(writer_.RequestCount(), row.request + 1);
    EXPECT_EQ(writer_.HeldReplies(), 1u); // the late reply came after all

    const auto [again, success] = Load();
    EXPECT_EQ(again, LoadOutcome::Loaded);
    EXPECT_EQ(success.text, "Picture " + picture_ + " has been loaded.");
    EXPECT_EQ(transport_.MyWinUsb_StaleRepliesDropped(), 1);
    EXPECT_EQ(writer_.HeldReplies(), 0u);
    ExpectImageWritten();
}

INSTANTIATE_TEST_SUITE_P(
    Requests, LateReplyLoadTest,
    ::testing::Values(LateRow{"Identify", 0, LoadOutcome::NotConnected,
                              "Unable to open a connection with your steno machine.\nPlease "
                              "make sure the writer is turned On and the USB cable is firmly "
                              "connected",
                              "Error"},
                      LateRow{"Erase", 1, LoadOutcome::EraseFailed, "Unable to erase old picture.",
                              "Erase Error"},
                      LateRow{"ThirdBlock", 4, LoadOutcome::WriteFailed,
                              "Unable to load %s picture.", "Programming Error"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkFaultLoadTest, SlowEraseIsWaitedFor) {
    writer_.SetReplyDelay(kCmdErase, milliseconds(6000));
    const auto start = clock_.Now();
    EXPECT_EQ(Load().first, LoadOutcome::Loaded);
    ExpectImageWritten();
    // The erase's six seconds and the closing wait, on the job's clock only.
    EXPECT_GE(clock_.Now() - start, milliseconds(8000));
}

TEST_F(LinkFaultLoadTest, PulledCableEndsTheBlockWritesAndTheNextLoadWorks) {
    writer_.UnplugAtBlockWrite(5);
    const auto [outcome, box] = Load();
    EXPECT_EQ(outcome, LoadOutcome::WriteFailed);
    EXPECT_EQ(box.text, "Unable to load " + picture_ + " picture.");
    EXPECT_EQ(box.caption, "Programming Error");
    EXPECT_NE(Log().find("Unable to load " + picture_ + " picture.\n"), std::string::npos);
    EXPECT_EQ(writer_.RequestsWithCode(kCmdWriteBlock).size(), 5u);
    EXPECT_FALSE(writer_.IsOpen());
    EXPECT_FALSE(transport_.MyWinUsb_IsOpen());

    EXPECT_EQ(Load().first, LoadOutcome::NotConnected); // still unplugged

    writer_.SetPresent(true);
    EXPECT_EQ(Load().first, LoadOutcome::Loaded);
    ExpectImageWritten();
}

// The read-back check the command-line tool offers: it sees the image as the writer holds
// it, and a byte the flash did not keep is named by its address; the job's own messages
// stay those of a successful Load.
TEST_F(LinkFaultLoadTest, WrittenCheckSeesTheImageAsTheWriterHoldsIt) {
    for (const bool corrupt : {false, true}) {
        if (corrupt)
            writer_.CorruptFlashAt(kSplashAddress + 70000);
        std::optional<ReadBackResult> found;
        writer_.ClearRequests();
        RecordingUi ui({picture_});
        LoadWorkflow workflow(log_, settings_, *file_, transport_, clock_);
        workflow.SetWrittenCheck([&found](CCorvaUsb& link, std::uint32_t address,
                                          std::span<const std::uint8_t> image) {
            EXPECT_EQ(address, kSplashAddress);
            EXPECT_EQ(image.size(), kSplashLength);
            found = ReadBackAndCompare(link, address, image);
        });
        EXPECT_EQ(workflow.Run(ui), LoadOutcome::Loaded);
        ASSERT_TRUE(found.has_value());
        if (corrupt) {
            EXPECT_EQ(found->kind, ReadBackResult::Kind::Differs);
            EXPECT_EQ(found->address, kSplashAddress + 70000);
        } else {
            EXPECT_EQ(found->kind, ReadBackResult::Kind::Same);
        }
        EXPECT_EQ(ui.Of(UiEvent::Message).back().caption, "Success");
    }
}

} // namespace
} // namespace glintwell
