// The link and the writer jobs under real libusb, against an emulated USB writer whose
// protocol side is the simulated writer: a reply that comes after the host stopped waiting,
// a writer that vanishes from the bus in the middle of the block writes, the backup a Load
// keeps and its restore, and a stop in the middle of the block writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <utility>
#include <thread>

#include <algorithm>

#include "ActivityLog.h"
#include "BackupFolder.h"
#include "CCorvaUsb.h"
#include "ExpectedSplash.h"
#include "FakeUsbDevice.h"
#include "LibusbBackend.h"
#include "LoadWorkflow.h"
#include "ReadBack.h"
#include "RestoreWorkflow.h"
#include "StopRequest.h"
#include "SystemFiles.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "SimulatedWriter.h"
#include "UsbTransport.h"
#include "WriterCommands.h"

namespace glintwell {
namespace {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

constexpr std::uint32_t kAddress = 0x00E80000;

class NoWaitClock final : public Clock {
public:
    TimePoint Now() override { return now_; }
    void SleepFor(milliseconds duration) override { now_ += duration; }

private:
    TimePoint now_{};
};

class QuietUi final : public LoadUserInterface {
public:
    explicit QuietUi(std::string name) : name_(std::move(name)) {}
    void SetStatusText(const std::string&) override {}
    void ShowMessage(const std::string& text, const std::string& caption, MessageIcon) override {
        messages.push_back(caption + ": " + text);
    }
    std::string ReadFileName() override { return name_; }
    void ShowFailure(const std::string& text, const std::string& reason,
                     const std::string& caption, MessageIcon icon) override {
        ShowMessage(text, caption, icon);
        reasons.push_back(reason);
    }
    std::optional<std::size_t> ChooseWriter(const std::vector<WriterChoice>& choices) override {
        writersOffered = choices;
        for (std::size_t i = 0; i < choices.size(); ++i)
            if (choices[i].model == modelChosen)
                return i;
        return std::nullopt;
    }
    bool GoOnWithoutBackup(const std::string&) override {
        ++goOnAsked;
        return goOn;
    }

    void ReportProgress(std::uint32_t done, std::uint32_t) override {
        if (stop != nullptr && done == stopAfter)
            stop->Request();
    }
    std::vector<std::string> messages;
    std::vector<std::string> reasons; // of the failures' boxes
    std::string modelChosen; // the writer chosen when several answer ("": none)
    std::vector<WriterChoice> writersOffered;
    bool goOn = false;                // the answer to "go on without a backup?"
    int goOnAsked = 0;
    StopRequest* stop = nullptr; // asked to stop once `stopAfter` blocks are written
    std::uint32_t stopAfter = 0;

private:
    std::string name_;
};

// Descriptors of this process that a link to the writer holds while it is open: the
// device node and libusb's timer. (The test bed's own sockets come and go by themselves.)
int WriterDescriptors() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target.find("/dev/bus/usb/") != std::string::npos ||
            target.find("timerfd") != std::string::npos)
            ++count;
    }
    return count;
}

// The code of every request a device received, in order.
std::vector<int> RequestCodes(const test::FakeUsbDevice& device) {
    std::vector<int> codes;
    for (const Bytes& request : device.OutTransfers())
        codes.push_back(request.size() >= 8 ? request[6] | request[7] << 8 : -1);
    return codes;
}

class WriterFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::UnderUmockdev())
            GTEST_SKIP() << "needs umockdev's preload library (run under umockdev-wrapper)";
    }

    // A writer on the bus that answers as the simulated writer does.
    test::FakeUsbDevice& Plug(std::uint8_t address) { return Plug(address, writer_); }
    test::FakeUsbDevice& Plug(std::uint8_t address, SimulatedWriter& writer) {
        test::FakeUsbDevice& device = bus_.AddWriter(1, address);
        device.SetResponder([&writer](const Bytes& request) -> std::optional<Bytes> {
            if (writer.Write(request) != static_cast<int>(request.size()))
                return std::nullopt;
            Bytes reply(kReadRequestSize);
            const int n = writer.Read(reply);
            if (n < 0)
                return std::nullopt;
            reply.resize(static_cast<std::size_t>(n));
            return reply;
        });
        return device;
    }

    // A writer on the bus that answers as `first` until its first memory read, which gets
    // no answer at all; from then on it answers as `then`.
    test::FakeUsbDevice& PlugSwitching(std::uint8_t address, SimulatedWriter& first,
                                       SimulatedWriter& then) {
        test::FakeUsbDevice& device = bus_.AddWriter(1, address);
        SimulatedWriter* answering = &first;
        bool silenced = false;
        device.SetResponder([answering, silenced,
                             &then](const Bytes& request) mutable -> std::optional<Bytes> {
            if (!silenced && request.size() >= 8 &&
                (request[6] | request[7] << 8) == kCmdReadMemory) {
                silenced = true;
                answering = &then;
                return std::nullopt;
            }
            if (answering->Write(request) != static_cast<int>(request.size()))
                return std::nullopt;
            Bytes reply(kReadRequestSize);
            const int n = answering->Read(reply);
            if (n < 0)
                return std::nullopt;
            reply.resize(static_cast<std::size_t>(n));
            return reply;
        });
        return device;
    }

    test::FakeUsbBus bus_;
    SimulatedWriter writer_{16};
    NoWaitClock clock_;
    // Answered transfers end long before these bounds; a read that gets nothing costs 300 ms.
    LibusbBackend backend_{LibusbTimeouts{milliseconds(2000), milliseconds(300)}};
    UsbTransport transport_{backend_};
};

TEST_F(WriterFaultTest, LateReplyIsDroppedAtTheNextOpen) {
    ASSERT_TRUE(writer_.Open());
    test::FakeUsbDevice& device = Plug(2);
    CCorvaUsb link(transport_, clock_);
    ASSERT_EQ(link.Open(), 0);
    EXPECT_EQ(transport_.MyWinUsb_StaleRepliesDropped(), 0);

    // The identify reply comes only once the host's read has given up.
    device.HoldNextReplyUntilAReadGivesUp();
    EXPECT_EQ(link.Identify(), 111);
    EXPECT_EQ(device.CountEvents("discard 81"), 2); // the first at the open: nothing was held
    EXPECT_TRUE(transport_.MyWinUsb_IsOutOfStep());
    // Out of step: the erase is not sent, and the late identify reply is not taken for its
    // answer.
    EXPECT_FALSE(link.Erase(kAddress, 0x1000));
    EXPECT_EQ(device.CountEvents("submit 02"), 1);
    EXPECT_EQ(link.Close(), 0);

    ASSERT_EQ(link.Open(), 0);
    EXPECT_EQ(transport_.MyWinUsb_StaleRepliesDropped(), 1);
    std::uint32_t type = 0;
    EXPECT_EQ(link.Identify(&type), 0);
    EXPECT_EQ(type, 16u);
    EXPECT_TRUE(link.Erase(kAddress, 0x1000));
    EXPECT_EQ(link.Close(), 0);
}

TEST_F(WriterFaultTest, PulledCableEndsTheLoadAndTheWriterWorksWhenItComesBack) {
    ASSERT_TRUE(writer_.Open());
    test::TempDir dir;
    const std::string picture = GLINTWELL_TEST_PICTURE;
    const std::unique_ptr<LogFile> logFile = platform::NewLogFile();
    ActivityLog log(*logFile, clock_, dir.Path().string(), "2.000");
    test::MemorySettingsStore settings;
    const std::unique_ptr<PictureFile> file = platform::NewPictureFile();

    // The cable comes out while the sixth block is on its way.
    test::FakeUsbDevice& first = Plug(2);
    first.StickOutTransfer(2 + 5); // identify, erase, then blocks 0 to 5
    std::thread puller([&] {
        first.WaitForStuckTransfer();
        bus_.Remove(first);
    });
    QuietUi ui(picture);
    EXPECT_EQ(LoadWorkflow(log, settings, *file, transport_, clock_).Run(ui), LoadOutcome::WriteFailed);
    puller.join();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Programming Error: Unable to load " + picture +
                                                    " picture."});
    EXPECT_TRUE(backend_.WriterGone());
    EXPECT_FALSE(backend_.IsOpen());
    EXPECT_FALSE(transport_.MyWinUsb_IsOpen());
    EXPECT_EQ(WriterDescriptors(), 0); // the device's handle and libusb's are closed
    EXPECT_NE(test::ReadFileText(dir.File("QVUpdate.log"))
                  .find("Unable to load " + picture + " picture.\n"),
              std::string::npos);

    // Plugged in again, the writer turns up under a new address and takes the picture.
    writer_.ClearRequests();
    Plug(3);
    QuietUi again(picture);
    EXPECT_EQ(LoadWorkflow(log, settings, *file, transport_, clock_).Run(again), LoadOutcome::Loaded);
    EXPECT_FALSE(backend_.WriterGone());
    EXPECT_EQ(writer_.RequestsWithCode(kCmdWriteBlock).size(), 18u);
    EXPECT_EQ(WriterDescriptors(), 0);
}

// A device named the writer (or a writer by its interfaces) that does not answer the identify
// request as a writer does: it is closed at once and gets nothing more, from either job.
TEST_F(WriterFaultTest, ADeviceThatDoesNotAnswerAsAWriterGetsNothingMore) {
    Bytes otherCode(32, 0); // a well-formed reply to another command (code 6)
    otherCode[0] = 'Q';
    otherCode[1] = 'V';
    otherCode[6] = 6;
    const std::vector<Bytes> replies = {
        {0x01, 0x60}, // a serial adapter's modem status
        otherCode,
    };
    test::TempDir dir;
    const std::unique_ptr<LogFile> logFile = platform::NewLogFile();
    ActivityLog log(*logFile, clock_, dir.Path().string(), "2.000");
    test::MemorySettingsStore settings;
    const std::unique_ptr<PictureFile> file = platform::NewPictureFile();
    BackupFolder backups((dir.Path() / "backups").string(), &platform::SaveNewFileWhole, clock_);
    for (std::size_t i = 0; i < replies.size(); ++i) {
        test::FakeUsbDevice& device = bus_.AddDevice(
            1, static_cast<std::uint8_t>(10 + i), 0x0403, 0x6001, {{0xFF, {{0x02, 2}, {0x81, 2}, {0x83, 3}}}});
        bus_.NameWriter(device);
        const Bytes reply = replies[i];
        device.SetResponder([reply](const Bytes&) { return std::optional<Bytes>(reply); });

        QuietUi ui(GLINTWELL_TEST_PICTURE);
        EXPECT_EQ(LoadWorkflow(log, settings, *file, transport_, clock_).Run(ui),
                  LoadOutcome::NotConnected);
        QuietUi restoreUi("");
        EXPECT_EQ(RestoreWorkflow(log, backups, *file, transport_, clock_).Run(restoreUi),
                  LoadOutcome::NotConnected);
        ASSERT_EQ(device.OutTransfers().size(), 2u) << i; // one identify request per job
        for (const Bytes& request : device.OutTransfers())
            EXPECT_EQ(request.size() >= 8 ? request[6] | request[7] << 8 : -1, kCmdIdentify);
        EXPECT_EQ(device.Events().back(), "release 0");
        EXPECT_FALSE(transport_.MyWinUsb_IsOpen());
        EXPECT_EQ(WriterDescriptors(), 0);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_TRUE(ui.messages[0].starts_with("Error: Unable to open a connection")) << ui.messages[0];
        bus_.Remove(device);
    }
}

// Connecting tries each device that may be the writer: a device named the writer that does
// not answer the identify as one is passed over (with nothing more sent to it) for the real
// writer behind it. When two writers answer, the job never guesses: the user interface
// chooses, and without a choice nothing but the identify reaches either.
TEST_F(WriterFaultTest, ConnectTriesEachDeviceAndNeverGuessesBetweenWriters) {
    ASSERT_TRUE(writer_.Open());
    test::TempDir dir;
    const std::unique_ptr<LogFile> logFile = platform::NewLogFile();
    ActivityLog log(*logFile, clock_, dir.Path().string(), "2.000");
    test::MemorySettingsStore settings;
    const std::unique_ptr<PictureFile> file = platform::NewPictureFile();
    const std::string picture = GLINTWELL_TEST_PICTURE;

    Bytes otherCode(32, 0); // a well-formed reply to another command (code 6)
    otherCode[0] = 'Q';
    otherCode[1] = 'V';
    otherCode[6] = 6;
    test::FakeUsbDevice& lookalike =
        bus_.AddDevice(1, 2, 0x0403, 0x6001, {{0xFF, {{0x02, 2}, {0x81, 2}, {0x83, 3}}}});
    bus_.NameWriter(lookalike);
    lookalike.SetResponder([otherCode](const Bytes&) { return std::optional<Bytes>(otherCode); });
    test::FakeUsbDevice& first = Plug(3);
    {
        QuietUi ui(picture);
        EXPECT_EQ(LoadWorkflow(log, settings, *file, transport_, clock_).Run(ui), LoadOutcome::Loaded);
        EXPECT_TRUE(ui.writersOffered.empty());
        EXPECT_EQ(writer_.RequestsWithCode(kCmdWriteBlock).size(), 18u);
        EXPECT_EQ(RequestCodes(lookalike), std::vector<int>{kCmdIdentify});
    }

    SimulatedWriter other(19);
    ASSERT_TRUE(other.Open());
    test::FakeUsbDevice& second = Plug(4, other);
    writer_.ClearRequests();
    {
        QuietUi ui(picture);
        EXPECT_EQ(LoadWorkflow(log, settings, *file, transport_, clock_).Run(ui),
                  LoadOutcome::WriterNotChosen);
        ASSERT_EQ(ui.writersOffered.size(), 2u);
        std::vector<std::string> models{ui.writersOffered[0].model, ui.writersOffered[1].model};
        std::sort(models.begin(), models.end());
        EXPECT_EQ(models, (std::vector<std::string>{"Kestova Full Machine", "Ondara"}));
        EXPECT_NE(ui.writersOffered[0].location, ui.writersOffered[1].location);
        EXPECT_TRUE(ui.writersOffered[0].location.starts_with("bus 1, port"))
            << ui.writersOffered[0].location;
        EXPECT_EQ(RequestCodes(second), std::vector<int>{kCmdIdentify});
        EXPECT_EQ(writer_.RequestsWithCode(kCmdIdentify).size(), 1u);
        EXPECT_EQ(writer_.RequestCount(), 1u);
        EXPECT_TRUE(ui.messages.empty());
    }
    {
        // The second one chosen: only it is erased and written.
        QuietUi ui(picture);
        ui.modelChosen = "Kestova Full Machine";
        EXPECT_EQ(LoadWorkflow(log, settings, *file, transport_, clock_).Run(ui), LoadOutcome::Loaded);
        EXPECT_EQ(other.RequestsWithCode(kCmdWriteBlock).size(), 12u);
        EXPECT_EQ(writer_.RequestsWithCode(kCmdErase).size(), 0u);
        EXPECT_EQ(writer_.RequestsWithCode(kCmdIdentify).size(), 2u);
    }
    // Each job asked the lookalike the identify once, and nothing else.
    EXPECT_EQ(RequestCodes(lookalike), std::vector<int>(3, kCmdIdentify));
    static_cast<void>(first);
    EXPECT_FALSE(transport_.MyWinUsb_IsOpen());
    EXPECT_EQ(WriterDescriptors(), 0);
}

// The writer's current picture and the jobs' own files.
class WriterJobUnderLibusbTest : public WriterFaultTest {
protected:
    void SetUp() override {
        WriterFaultTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(writer_.Open());
        known_ = test::ExpectedSplash(test::ReadFileBytes(picture_), 3);
        std::reverse(known_.begin() + 64, known_.end() - 64);
        writer_.PreloadMemory(kAddress, known_);
        plugged_ = &Plug(2);
    }

    LoadOutcome Load(QuietUi& ui, const StopRequest* stop = nullptr) {
        LoadWorkflow load(log_, settings_, *file_, transport_, clock_);
        load.SetBackupFolder(&backups_);
        load.SetStopRequest(stop);
        const LoadOutcome outcome = load.Run(ui);
        backup_ = load.LastBackup();
        return outcome;
    }

    Bytes Held() const { return writer_.ReadMemory(kAddress, known_.size()); }

    const std::string picture_ = GLINTWELL_TEST_PICTURE;
    Bytes known_;
    test::TempDir dir_;
    const std::unique_ptr<LogFile> logFile_ = platform::NewLogFile();
    ActivityLog log_{*logFile_, clock_, dir_.Path().string(), "2.000"};
    test::MemorySettingsStore settings_;
    const std::unique_ptr<PictureFile> file_ = platform::NewPictureFile();
    BackupFolder backups_{(dir_.Path() / "backups").string(), &platform::SaveNewFileWhole, clock_};
    BackupReport backup_;
    test::FakeUsbDevice* plugged_ = nullptr; // the writer plugged in last
};

TEST_F(WriterJobUnderLibusbTest, LoadKeepsTheReplacedPictureAndRestorePutsItBack) {
    QuietUi ui(picture_);
    ASSERT_EQ(Load(ui), LoadOutcome::Loaded);
    EXPECT_EQ(backup_.problem, "");
    EXPECT_EQ(test::ReadFileBytes(backup_.path), known_);
    EXPECT_EQ(Held(), test::ExpectedSplash(test::ReadFileBytes(picture_), 3));

    RestoreWorkflow restore(log_, backups_, *file_, transport_, clock_);
    std::optional<ReadBackResult> verified;
    restore.SetWrittenCheck(
        [&](CCorvaUsb& link, std::uint32_t address, std::span<const std::uint8_t> image) {
            verified = ReadBackAndCompare(link, address, image);
        });
    QuietUi newest("");
    ASSERT_EQ(restore.Run(newest), LoadOutcome::Loaded);
    // The backup is told by when its picture was replaced (the test clock's start).
    EXPECT_EQ(newest.messages,
              std::vector<std::string>{"Success: The picture your writer showed before "
                                       "1970-01-01 00:00:00 is back on it."});
    ASSERT_TRUE(verified);
    EXPECT_EQ(verified->kind, ReadBackResult::Kind::Same);
    EXPECT_EQ(Held(), known_);
    EXPECT_EQ(WriterDescriptors(), 0);
}

TEST_F(WriterJobUnderLibusbTest, AStopDuringTheWriteEndsAfterThatBlockAndTheNextLoadWorks) {
    StopRequest stop;
    QuietUi ui(picture_);
    ui.stop = &stop;
    ui.stopAfter = 4;
    ASSERT_EQ(Load(ui, &stop), LoadOutcome::Stopped);
    EXPECT_EQ(writer_.RequestsWithCode(kCmdWriteBlock).size(), 4u);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].starts_with("Stopped: Stopped after block 4 of 18: "))
        << ui.messages[0];
    EXPECT_FALSE(transport_.MyWinUsb_IsOpen());
    EXPECT_EQ(WriterDescriptors(), 0);

    stop.Clear();
    writer_.ClearRequests();
    QuietUi again(picture_);
    ASSERT_EQ(Load(again, &stop), LoadOutcome::Loaded);
    EXPECT_EQ(writer_.RequestsWithCode(kCmdWriteBlock).size(), 18u);
    EXPECT_EQ(Held(), test::ExpectedSplash(test::ReadFileBytes(picture_), 3));
}

// The Load's writer gives no answer to the first read of its picture (for the backup), so
// the job opens the connection again; the user would go on without a backup. Only the
// writer the job identified first may then be erased and written. Whatever else answers
// gets at most the identify, and the job ends with nothing erased anywhere: another writer
// on the bus once the first is pulled; another writer, or a device that answers the
// identify with an error, at the place the first one was connected.
TEST_F(WriterJobUnderLibusbTest, AReconnectGoesOnOnlyWithTheWriterTheJobBeganWith) {
    enum class Then {
        kSameWriterAnswers,
        kOtherWriterOnTheBus,
        kOtherWriterAtTheSamePlace,
        kErrorAtTheSamePlace,
    };
    for (const Then then : {Then::kSameWriterAnswers, Then::kOtherWriterOnTheBus,
                            Then::kOtherWriterAtTheSamePlace, Then::kErrorAtTheSamePlace}) {
        SCOPED_TRACE(static_cast<int>(then));
        const auto address = [then](int base) {
            return static_cast<std::uint8_t>(base + static_cast<int>(then));
        };
        bus_.Remove(*plugged_);
        writer_.ClearRequests();
        writer_.PreloadMemory(kAddress, known_);
        SimulatedWriter other(then == Then::kErrorAtTheSamePlace ? 16 : 19);
        ASSERT_TRUE(other.Open());
        other.FailIdentify(then == Then::kErrorAtTheSamePlace);
        test::FakeUsbDevice* second = nullptr;
        std::thread puller;
        if (then == Then::kOtherWriterOnTheBus) {
            // The cable comes out while the first memory read is on its way (after the
            // identify; a type 16 is not asked for its region), with the other writer there.
            test::FakeUsbDevice& first = Plug(address(10));
            plugged_ = &first;
            first.StickOutTransfer(1);
            puller = std::thread([&] {
                first.WaitForStuckTransfer();
                second = &Plug(address(20), other);
                bus_.Remove(first);
            });
        } else {
            // The first memory read gets no answer; from then on the device at that place
            // answers as `other` (or as the same writer).
            SimulatedWriter& next = then == Then::kSameWriterAnswers ? writer_ : other;
            plugged_ = second = &PlugSwitching(address(10), writer_, next);
        }
        QuietUi ui(picture_);
        ui.goOn = true;
        const LoadOutcome outcome = Load(ui);
        if (puller.joinable())
            puller.join();

        if (then == Then::kSameWriterAnswers) {
            EXPECT_EQ(outcome, LoadOutcome::Loaded);
            EXPECT_EQ(ui.goOnAsked, 1);
            EXPECT_EQ(writer_.RequestsWithCode(kCmdWriteBlock).size(), 18u);
            EXPECT_EQ(Held(), test::ExpectedSplash(test::ReadFileBytes(picture_), 3));
            continue;
        }
        EXPECT_EQ(outcome, LoadOutcome::WriterLost);
        EXPECT_EQ(ui.goOnAsked, 0);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_NE(ui.messages[0].find("could not be reached again"), std::string::npos)
            << ui.messages[0];
        EXPECT_LE(other.RequestCount(), 1u);
        for (const RecordedRequest& request : other.Requests())
            EXPECT_EQ(request.header.code, kCmdIdentify);
        EXPECT_EQ(writer_.RequestsWithCode(kCmdErase).size(), 0u);
        EXPECT_EQ(Held(), known_);
        EXPECT_FALSE(transport_.MyWinUsb_IsOpen());
        EXPECT_EQ(WriterDescriptors(), 0);
        ASSERT_NE(second, nullptr);
        bus_.Remove(*second);
        // The writer the job began with comes back for the next case.
        plugged_ = &Plug(address(30));
    }
}

} // namespace
} // namespace glintwell
