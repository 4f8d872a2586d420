/*
 * Runs the whole Load job against a simulated writer, a fake clock, a scripted allocator and a
 * recording UI, and checks what each run leaves behind: log text, message boxes, requests sent,
 * flash contents and the saved picture name. A test first arranges the writer, allocator, file or
 * settings, then runs the job, then inspects the doubles. The table tests cover the ways a Load
 * stops, the writers it refuses and the writers it serves; the single tests after them cover
 * timing, settings, decoders, the log and odd file names. Time moves on the fake clock, so the log
 * can be compared to the second.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "ActivityLog.h"
#include "ExpectedSplash.h"
#include "LoadWorkflow.h"
#include "Packet.h"
#include "SettingsStore.h"
#include "SimulatedWriter.h"
#include "SplashCapability.h"
#include "SystemFiles.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "UsbTransport.h"
#include "WriterCommands.h"

namespace glintwell {
namespace {

using std::chrono::milliseconds;
using test::FakeClock;
using test::RecordingUi;
using test::ScriptedAllocator;
using test::UiEvent;

constexpr char kPicture[] = GLINTWELL_TEST_PICTURE;
constexpr char kPreviousName[] = "previous.jpg";
// The first line of a fresh log. The fixture's clock starts at 13:05:09, and the log is built with
// "2.000" but prints "2.00".
constexpr char kHeader[] = "July 04, 2026  13:05:09 - : Version: 2.00\n";
// Expected in the log and in the box alike. It holds a line break, so its log record spans two
// lines.
constexpr char kConnectionText[] =
    "Unable to open a connection with your steno machine.\nPlease make sure the writer is "
    "turned On and the USB cable is firmly connected";

// Status texts are compared as exact, ordered lists, so these must match the job's wording letter
// for letter. kErasing also marks where the job starts to hold off shutdown.
constexpr char kReading[] = "Reading Picture...";
constexpr char kConverting[] = "Converting Picture...";
constexpr char kErasing[] = "Erasing Old Splash Screen...";
constexpr char kLoading[] = "Loading New Splash Screen...";

// Replaces the first %s alone and inserts the name literally, so a percent sign in a path does no
// harm. A pattern without %s comes back unchanged: the erase message names no file.
std::string Fill(std::string pattern, const std::string& name) {
    const std::size_t at = pattern.find("%s");
    if (at != std::string::npos)
        pattern.replace(at, 2, name);
    return pattern;
}

// "July 04, 2026  13:05:11 - ..." -> seconds since midnight.
int SecondsOf(const std::string& line) {
    // The first double space is the one between date and time. A double space later in the line,
    // say in a picture's path, is not reached.
    const std::size_t at = line.find("  ");
    // Two spaces and eight characters of time must follow, hence 10. A blank line or a
    // continuation line gives -1.
    if (at == std::string::npos || line.size() < at + 10)
        return -1;
    const std::string t = line.substr(at + 2, 8);
    // "13:05:11" gives 13 * 3600 + 5 * 60 + 11 = 47111. The date is ignored, so two results can be
    // subtracted only within one day.
    return std::stoi(t.substr(0, 2)) * 3600 + std::stoi(t.substr(3, 2)) * 60 +
           std::stoi(t.substr(6, 2));
}

// The platform's picture file, with reads that can be cut short on request.
class ShortenablePictureFile final : public PictureFile {
public:
    bool Open(const std::string& name) override { return real_->Open(name); }
    bool Length(std::uint64_t& length) override { return real_->Length(length); }
    // The limit caps each call, not the file as a whole, while Length still reports the true size.
    // That gap between promised and delivered bytes is what the ShortRead row needs.
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
        return real_->Read(buffer, readLimit ? std::min(count, *readLimit) : count);
    }
    void Close() override { real_->Close(); }
    // Null unless a test asks for the decoders, so by default the job has to manage with its own
    // JPEG conversion.
    const PictureDecoders* Decoders() const override {
        return platformDecoders ? real_->Decoders() : nullptr;
    }

    // Unset means reads pass through uncapped.
    std::optional<std::size_t> readLimit;
    bool platformDecoders = false; // the platform's decoders for PNGs and other JPEGs

private:
    std::unique_ptr<PictureFile> real_ = platform::NewPictureFile();
};

// Public, so that the rows of the tables below can arrange the writer and the allocator.
class LoadWorkflowTest : public ::testing::Test {
public:
    // Log times are compared as text, so the time zone is fixed first. The picture is copied into
    // the test's own folder because its full path appears in messages, log and settings. The
    // previous name is stored so that a Load that saved nothing can be told from one that saved an
    // empty name.
    void SetUp() override {
        test::UseUtc();
        ASSERT_TRUE(std::filesystem::copy_file(kPicture, picture_));
        settings_.WriteSourceFile(kPreviousName);
    }

    // Builds a new workflow for each call, so nothing kept inside the workflow outlives it; tests
    // that ask for the refusal reason or load twice with one workflow construct their own. The
    // writer, transport, clock, settings and log are the fixture's, so a second call carries on
    // from where the first left them.
    LoadOutcome Run(RecordingUi& ui, ActivityLog* log = nullptr) {
        LoadWorkflow workflow(log != nullptr ? *log : log_, settings_, file_, transport_, clock_);
        workflow.SetAllocator(allocator_);
        return workflow.Run(ui);
    }

    std::string Path(const char* name) const { return dir_.File(name); }
    std::string Log() const { return test::ReadFileText(dir_.File("QVUpdate.log")); }
    std::vector<RecordedRequest> Requests(std::uint16_t code) const {
        return writer_.RequestsWithCode(code);
    }

    // Declaration order matters here, since members are initialized from top to bottom: picture_
    // and log_ need dir_, log_ needs clock_ and logFile_, and transport_ needs writer_.
    // Destruction runs the other way, so the folder goes last.
    test::TempDir dir_;
    std::string picture_ = Path("picture.jpg");
    // Moves when the job sleeps or a test advances it. Each sleep is also listed in sleeps, which
    // is how the closing wait is checked.
    FakeClock clock_;
    std::unique_ptr<LogFile> logFile_ = platform::NewLogFile();
    ActivityLog log_{*logFile_, clock_, dir_.Path().string(), "2.000"};
    test::MemorySettingsStore settings_;
    ShortenablePictureFile file_;
    ScriptedAllocator allocator_;
    SimulatedWriter writer_{16};
    UsbTransport transport_{writer_};
};

// ---------------------------------------------------------------------------------------
// Every way the command can stop, with what it leaves behind.

enum class Input { Picture, Missing, Text, Empty };

// One way to stop, with every trace the job should leave of it.
struct FailureRow {
    const char* name;
    // Runs on the fixture just before the Load, which is why the fixture's members are public.
    std::function<void(LoadWorkflowTest&)> arrange;
    Input input;
    // The test adds one newline to end the record. A text that already ends in one therefore
    // leaves a blank line in the log; the connection text has none and leaves no blank line.
    const char* logText; // %s: the file name (or the model name, written out)
    const char* boxText;
    const char* caption;
    MessageIcon icon;
    // The complete list of statuses, in order. It also tells the test whether the erase was
    // reached, by containing kErasing or not.
    std::vector<std::string> statuses;
    // 0 when the job stops before the file is named, 1 when it stops between opening and
    // conversion, 2 once the name has been read again to be saved.
    int nameReads;
    // The name is saved after conversion and before the erase, so a failed erase or block write
    // still leaves the new name in the settings.
    bool nameSaved;
    // True where the link had been opened. The job then waits two seconds on closing it, which
    // moves the exit line from 13:05:09 to 13:05:11.
    bool linkClosed;
    LoadOutcome outcome;
};

// GoogleTest finds this overload by argument type and prints the row's name when a case fails,
// instead of the raw bytes of the struct.
void PrintTo(const FailureRow& row, std::ostream* os) {
    *os << row.name;
}

class LoadFailureTest : public LoadWorkflowTest,
                        public ::testing::WithParamInterface<FailureRow> {};

// Arranges the fault, picks the input file, runs one Load and then compares every trace with the
// row. The log is compared whole, so an extra or missing line fails too.
TEST_P(LoadFailureTest, LogsShowsAndCleansUp) {
    const FailureRow& row = GetParam();
    row.arrange(*this);
    std::string file = picture_;
    switch (row.input) {
    case Input::Picture:
        break;
    case Input::Missing:
        file = Path("missing.jpg");
        break;
    case Input::Text: {
        file = Path("notes.jpg");
        ASSERT_TRUE(test::WriteFileText(file, "These are not the pixels you are looking for.\n"));
        break;
    }
    case Input::Empty: {
        file = Path("empty.jpg");
        ASSERT_TRUE(test::WriteFileText(file, ""));
        break;
    }
    }
    RecordingUi ui({file});
    std::string logAtMessage;
    // Takes a copy of the log at the moment the box is shown; read after the run, the log could
    // not tell which of the two came first.
    ui.onMessage = [&](const std::string&) { logAtMessage = Log(); };

    EXPECT_EQ(Run(ui), row.outcome);

    const std::string logText = Fill(row.logText, file);
    // The two-second closing wait is the one thing that moves the clock in these rows.
    const std::string exitTime = row.linkClosed ? "13:05:11" : "13:05:09";
    EXPECT_EQ(Log(), kHeader + ("July 04, 2026  13:05:09 - " + logText + "\n") + "July 04, 2026  " +
                         exitTime + " - Exiting\n");
#if !defined(_WIN32) // Windows lets no one else read the log while the job holds it
    // The log has the event before the user sees it.
    EXPECT_NE(logAtMessage.find(logText), std::string::npos);
#endif

    const auto messages = ui.Of(UiEvent::Message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, Fill(row.boxText, file));
    EXPECT_EQ(messages[0].caption, row.caption);
    EXPECT_EQ(messages[0].icon, row.icon);

    EXPECT_EQ(ui.Statuses(), row.statuses);
    // Shutdown is held off only around the erase, never while a box is up, and let go.
    EXPECT_FALSE(ui.writing);
    EXPECT_EQ(ui.messagesWhileWriting, 0);
    // Derived from the expected statuses, so a new row needs no separate field for it.
    const bool erased = std::find(row.statuses.begin(), row.statuses.end(), kErasing) !=
                        row.statuses.end();
    // Two changes are one switch on and one switch off. A stop before the erase must not touch the
    // flag at all.
    EXPECT_EQ(ui.writingChanges.size(), erased ? 2u : 0u);
    EXPECT_EQ(static_cast<int>(ui.Of(UiEvent::ReadName).size()), row.nameReads);
    EXPECT_EQ(settings_.ReadSourceFile(), row.nameSaved ? file : kPreviousName);
    // The link is closed, with its wait, on every path on which it was open.
    EXPECT_EQ(clock_.sleeps, row.linkClosed ? std::vector<milliseconds>{milliseconds(2000)}
                                            : std::vector<milliseconds>{});
    EXPECT_FALSE(writer_.IsOpen());
}

// Statuses seen by the time the job stops. A failure to get memory for the file still belongs to
// kNone, because the reading status comes after that allocation.
const std::vector<std::string> kNone;
const std::vector<std::string> kUpToReading{kReading};
const std::vector<std::string> kUpToConverting{kReading, kConverting};

// Rows follow the order of the job, from no writer to a failed block write. The allocator counts
// from 0: failing request 0 is reported as no memory for the file, 1 and 2 as no memory for the
// image, and 3, made during conversion, as a conversion problem. Block writes count from 0 as
// well, so FailBlockWriteAt(2) hits the third. The last row's " " blanks the status once loading
// has ended.
INSTANTIATE_TEST_SUITE_P(
    EveryStop, LoadFailureTest,
    ::testing::Values(
        FailureRow{"NoWriter", [](LoadWorkflowTest& t) { t.writer_.SetPresent(false); },
                   Input::Picture, kConnectionText, kConnectionText, "Error", MessageIcon::Error,
                   kNone, 0, false, false, LoadOutcome::NotConnected},
        FailureRow{"Refused", [](LoadWorkflowTest& t) { t.writer_.SetType(5); }, Input::Picture,
                   "Maravel Flux doesn't support loading of splash screen at this time.\n",
                   "Maravel Flux doesn't support loading of splash screen at this time.", "Error",
                   MessageIcon::None, kNone, 0, false, true, LoadOutcome::Refused},
        FailureRow{"FileMissing", [](LoadWorkflowTest&) {}, Input::Missing, "Unable to open %s.\n",
                   "Unable to open %s.", "File Error", MessageIcon::None, kNone, 1, false, true,
                   LoadOutcome::FileNotOpened},
        FailureRow{"NoMemoryForFile", [](LoadWorkflowTest& t) { t.allocator_.failAt = 0; },
                   Input::Picture, "Not enough memory to load %s.\n",
                   "Not enough memory to load %s.", "Memory Error", MessageIcon::None, kNone, 1,
                   false, true, LoadOutcome::NoMemoryForFile},
        FailureRow{"ShortRead",
                   [](LoadWorkflowTest& t) {
                       // Fewer bytes come than the file's length promised.
                       t.file_.readLimit = 100;
                   },
                   Input::Picture, "Unable to read all of %s.\n", "Unable to read all of %s.",
                   "Read Error", MessageIcon::None, kUpToReading, 1, false, true,
                   LoadOutcome::ReadFailed},
        FailureRow{"NoMemoryForSplashImage", [](LoadWorkflowTest& t) { t.allocator_.failAt = 1; },
                   Input::Picture, "Not enough memory for image %s.\n",
                   "Not enough memory for image %s.", "Memory Error", MessageIcon::None,
                   kUpToReading, 1, false, true, LoadOutcome::NoMemoryForImage},
        FailureRow{"NoMemoryForRaster", [](LoadWorkflowTest& t) { t.allocator_.failAt = 2; },
                   Input::Picture, "Not enough memory for image %s.\n",
                   "Not enough memory for image %s.", "Memory Error", MessageIcon::None,
                   kUpToReading, 1, false, true, LoadOutcome::NoMemoryForImage},
        FailureRow{"NoMemoryForWorkingRows", [](LoadWorkflowTest& t) { t.allocator_.failAt = 3; },
                   Input::Picture, "Problem converting image %s.\n",
                   "Problem converting image %s.", "Convertion Error", MessageIcon::None,
                   kUpToConverting, 1, false, true, LoadOutcome::ConversionFailed},
        FailureRow{"NotAJpeg", [](LoadWorkflowTest&) {}, Input::Text,
                   "Problem converting image %s.\n", "Problem converting image %s.",
                   "Convertion Error", MessageIcon::None, kUpToConverting, 1, false, true,
                   LoadOutcome::ConversionFailed},
        FailureRow{"EmptyFile", [](LoadWorkflowTest&) {}, Input::Empty,
                   "Problem converting image %s.\n", "Problem converting image %s.",
                   "Convertion Error", MessageIcon::None, kUpToConverting, 1, false, true,
                   LoadOutcome::ConversionFailed},
        FailureRow{"EraseFails",
                   [](LoadWorkflowTest& t) { t.writer_.FailErase(); },
                   Input::Picture,
                   "Unable to erase old picture.\n",
                   "Unable to erase old picture.",
                   "Erase Error",
                   MessageIcon::None,
                   {kReading, kConverting, kErasing},
                   2,
                   true,
                   true,
                   LoadOutcome::EraseFailed},
        FailureRow{"ThirdBlockFails",
                   [](LoadWorkflowTest& t) { t.writer_.FailBlockWriteAt(2); },
                   Input::Picture,
                   "Unable to load %s picture.\n",
                   "Unable to load %s picture.",
                   "Programming Error",
                   MessageIcon::None,
                   {kReading, kConverting, kErasing, kLoading, " "},
                   2,
                   true,
                   true,
                   LoadOutcome::WriteFailed}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------

struct RefusedRow {
    const char* name;
    std::function<void(SimulatedWriter&)> arrange;
    const char* model;
    // How often the writer is asked for its splash address: 0 when the type alone settles the
    // refusal, 1 when the answer to that question does.
    std::size_t regionQuestions;
};

void PrintTo(const RefusedRow& row, std::ostream* os) {
    *os << row.name;
}

class RefusedWriterTest : public LoadWorkflowTest,
                          public ::testing::WithParamInterface<RefusedRow> {};

// A refusal must come before anything is changed: no erase, no block write, and the file name is
// not even read from the UI.
TEST_P(RefusedWriterTest, IsNeverErasedNorWrittenAndIsNamed) {
    GetParam().arrange(writer_);
    RecordingUi ui({picture_});
    EXPECT_EQ(Run(ui), LoadOutcome::Refused);

    EXPECT_EQ(Requests(kCmdQueryAddress).size(), GetParam().regionQuestions);
    EXPECT_TRUE(Requests(kCmdErase).empty());
    EXPECT_TRUE(Requests(kCmdWriteBlock).empty());
    EXPECT_TRUE(ui.Of(UiEvent::ReadName).empty());
    const auto messages = ui.Of(UiEvent::Message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, std::string(GetParam().model) +
                                    " doesn't support loading of splash screen at this time.");
    EXPECT_EQ(messages[0].caption, "Error");
}

// Types 18 and 22 also appear in the table of successful loads, so in the last two rows it is the
// writer's answer about the region, not its type, that causes the refusal.
INSTANTIATE_TEST_SUITE_P(
    Types, RefusedWriterTest,
    ::testing::Values(
        RefusedRow{"Type5", [](SimulatedWriter& w) { w.SetType(5); }, "Maravel Flux", 0},
        RefusedRow{"Type1", [](SimulatedWriter& w) { w.SetType(1); }, "Varo Corva", 0},
        RefusedRow{"Type21", [](SimulatedWriter& w) { w.SetType(21); }, "Kestova Sensor Board", 0},
        RefusedRow{"Type40", [](SimulatedWriter& w) { w.SetType(40); }, "Unknown", 0},
        RefusedRow{"Type3Variant97",
                   [](SimulatedWriter& w) {
                       w.SetType(3);
                       w.SetVariant(97, 1);
                   },
                   "Maravel Flux", 0},
        RefusedRow{"RegionRefused",
                   [](SimulatedWriter& w) {
                       w.SetType(18);
                       w.RefuseRegion();
                   },
                   "Kestova Diag", 1},
        RefusedRow{"RegionWithoutAddress",
                   [](SimulatedWriter& w) {
                       w.SetType(22);
                       // The request itself succeeds here, but the job must take this address as
                       // no address and refuse, rather than erase there.
                       w.SetRegion3(0xFFFFFFFF);
                   },
                   "Unknown", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------

struct LoadRow {
    std::uint32_t type;
    // Where the image must land: an address the job knows for types 16 and 17, and the one the
    // writer reports for the others.
    std::uint32_t address;
    std::uint32_t format;
    std::uint32_t length;
    std::uint32_t blocks;
    // What is left after the full blocks of 65536 bytes. For type 16, 1152128 - 17 * 65536 =
    // 38016, which makes 18 blocks; for type 18, 768128 - 11 * 65536 = 47232, which makes 12.
    std::uint32_t lastBlock;
    std::size_t regionQuestions;
};

void PrintTo(const LoadRow& row, std::ostream* os) {
    *os << "type " << row.type;
}

class SuccessfulLoadTest : public LoadWorkflowTest,
                           public ::testing::WithParamInterface<LoadRow> {};

// Follows one successful Load from the requests through the flash contents to the UI, the settings
// and the log.
TEST_P(SuccessfulLoadTest, WritesTheWholeSplashImageBlockByBlock) {
    const LoadRow& row = GetParam();
    writer_.SetType(row.type);
    // Set for every row, though types 16 and 17 must neither ask for it nor use it; their rows
    // expect 0 questions and another address.
    writer_.SetRegion3(0x00400000);
    RecordingUi ui({picture_});
    // Leaves the box up for 700 ms. With the closing wait of 2000 ms the exit line comes 2.7
    // seconds after the success line's time, which still prints as 13:05:11.
    ui.onMessage = [&](const std::string&) { clock_.Advance(milliseconds(700)); };

    EXPECT_EQ(Run(ui), LoadOutcome::Loaded);

    EXPECT_EQ(Requests(kCmdQueryAddress).size(), row.regionQuestions);
    const auto erases = Requests(kCmdErase);
    ASSERT_EQ(erases.size(), 1u);
    EXPECT_EQ(erases[0].header.params[0], row.address);
    // The erase covers whole units of 131072 bytes, so it reaches past the image: 1152128 becomes
    // 9 * 131072 = 1179648, and 768128 becomes 6 * 131072 = 786432.
    EXPECT_EQ(erases[0].header.params[1], RoundUpPow2(row.length, 131072));

    const auto writes = Requests(kCmdWriteBlock);
    ASSERT_EQ(writes.size(), row.blocks);
    std::uint64_t total = 0;
    // Blocks must follow one another without gap or overlap, and only the last may be short. For
    // type 16 the last one, i = 17, starts at 0x00E80000 + 0x110000 = 0x00F90000.
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const std::uint32_t expected = i + 1 < writes.size() ? 65536 : row.lastBlock;
        EXPECT_EQ(writes[i].header.params[0], row.address + i * 65536) << "block " << i;
        EXPECT_EQ(writes[i].header.params[1], expected) << "block " << i;
        total += writes[i].header.params[1];
    }
    EXPECT_EQ(total, row.length);

    const auto expected = test::ExpectedSplash(test::ReadFileBytes(picture_), row.format);
    ASSERT_EQ(expected.size(), row.length);
    // Compares what the flash holds, not what was sent, so a block stored at the wrong place shows
    // up here.
    EXPECT_TRUE(writer_.ReadMemory(row.address, row.length) == expected);

    std::vector<std::uint32_t> progress;
    for (const UiEvent& e : ui.Of(UiEvent::Progress)) {
        EXPECT_EQ(e.total, row.blocks);
        progress.push_back(e.done);
    }
    // One more event than there are blocks: 0 before the first write, then one after each. 18
    // blocks give 19 events, from 0 to 18.
    ASSERT_EQ(progress.size(), row.blocks + 1);
    for (std::uint32_t i = 0; i <= row.blocks; ++i)
        EXPECT_EQ(progress[i], i);

    EXPECT_EQ(ui.Statuses(),
              (std::vector<std::string>{kReading, kConverting, kErasing, kLoading, " "}));
    // Marked as writing from right before the erase's status to right after the last
    // block's progress.
    std::size_t erasing = 0;
    // Index of the erase status, which equals the number of events before it. Without that status
    // it ends at events.size() and the comparison below fails.
    while (erasing < ui.events.size() && ui.events[erasing].text != kErasing)
        ++erasing;
    // Walks back from the end to the position just after the last progress event.
    std::size_t lastProgress = ui.events.size();
    while (lastProgress > 0 && ui.events[lastProgress - 1].kind != UiEvent::Progress)
        --lastProgress;
    // Each change carries the number of UI events recorded before it, so this pins both the order
    // and the exact place of the two switches.
    EXPECT_EQ(ui.writingChanges,
              (std::vector<RecordingUi::WritingChange>{{true, erasing}, {false, lastProgress}}));
    const auto messages = ui.Of(UiEvent::Message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Picture " + picture_ + " has been loaded.");
    EXPECT_EQ(messages[0].caption, "Success");
    EXPECT_EQ(messages[0].icon, MessageIcon::None);
    EXPECT_EQ(settings_.ReadSourceFile(), picture_);

    // The exit line comes after the box was dismissed and the link's closing wait.
    EXPECT_EQ(Log(), std::string(kHeader) + "July 04, 2026  13:05:09 - Picture " + picture_ +
                         " has been loaded.\n\n" + "July 04, 2026  13:05:11 - Exiting\n");
}

// Types 16 and 17 use format 3 at a fixed address; the others use format 5 at the address they
// report, after one question. The shorter image of format 5 needs 12 blocks instead of 18.
INSTANTIATE_TEST_SUITE_P(Types, SuccessfulLoadTest,
                         ::testing::Values(LoadRow{16, 0x00E80000, 3, 1152128, 18, 38016, 0},
                                           LoadRow{17, 0x00E80000, 3, 1152128, 18, 38016, 0},
                                           LoadRow{18, 0x00400000, 5, 768128, 12, 47232, 1},
                                           LoadRow{0, 0x00400000, 5, 768128, 12, 47232, 1},
                                           LoadRow{22, 0x00400000, 5, 768128, 12, 47232, 1}));

// ---------------------------------------------------------------------------------------

TEST_F(LoadWorkflowTest, ExitLineComesAtLeastTwoSecondsAfterTheSuccessLine) {
    RecordingUi ui({picture_});
    ASSERT_EQ(Run(ui), LoadOutcome::Loaded);
    std::vector<std::string> lines;
    const std::string log = Log();
    // Splits the log at its newlines and keeps empty lines, since the blank line after the success
    // record counts in the indexes below.
    for (std::size_t at = 0, next; at < log.size(); at = next + 1) {
        next = log.find('\n', at);
        lines.push_back(log.substr(at, next - at));
    }
    // Header, success, blank, exit: hence indexes 1 and 3.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[1].find("has been loaded."), std::string::npos);
    EXPECT_NE(lines[3].find(" - Exiting"), std::string::npos);
    EXPECT_GE(SecondsOf(lines[3]) - SecondsOf(lines[1]), 2);
}

TEST_F(LoadWorkflowTest, BlockFailureOnTheThirdBlockLeavesTwoWritten) {
    writer_.FailBlockWriteAt(2);
    RecordingUi ui({picture_});
    ASSERT_EQ(Run(ui), LoadOutcome::WriteFailed);

    // The failing write was sent and counts as a request; no fourth follows it, and the job does
    // not try the block again.
    EXPECT_EQ(Requests(kCmdWriteBlock).size(), 3u);
    const auto expected = test::ExpectedSplash(test::ReadFileBytes(picture_), 3);
    // Reads three blocks: the two that were written and the place of the one that failed.
    const auto held = writer_.ReadMemory(kFixedSplashAddress, 3 * 65536);
    EXPECT_TRUE(std::equal(held.begin(), held.begin() + 2 * 65536, expected.begin()));
    // 0xFF is what the erase leaves, so the refused block changed nothing.
    EXPECT_TRUE(std::all_of(held.begin() + 2 * 65536, held.end(),
                            [](std::uint8_t b) { return b == 0xFF; }));
    std::vector<std::uint32_t> progress;
    for (const UiEvent& e : ui.Of(UiEvent::Progress))
        progress.push_back(e.done);
    // Progress counts finished blocks, so the failed third adds no step.
    EXPECT_EQ(progress, (std::vector<std::uint32_t>{0, 1, 2}));
    // A failed block ends the writing before its box.
    ASSERT_EQ(ui.writingChanges.size(), 2u);
    EXPECT_FALSE(ui.writingChanges[1].writing);
    EXPECT_EQ(ui.messagesWhileWriting, 0);
}

TEST_F(LoadWorkflowTest, SavesTheNameAsTheFieldHoldsItAfterConversion) {
    // The field is read again for the store; its text is kept as it is.
    RecordingUi ui({picture_, "  edited meanwhile.jpg "});
    // The UI hands out its names in turn: the first opens the file, the second is what the
    // settings receive.
    ASSERT_EQ(Run(ui), LoadOutcome::Loaded);
    EXPECT_EQ(settings_.ReadSourceFile(), "  edited meanwhile.jpg ");
    // The messages keep the name that was read for the file.
    EXPECT_EQ(ui.Of(UiEvent::Message)[0].text, "Picture " + picture_ + " has been loaded.");
}

// With the platform's decoders a PNG loads like a JPEG, and a cut one is refused with why.
TEST_F(LoadWorkflowTest, LaysThePictureOnTheScreenAsTheSettingsOrTheCallerSay) {
    const std::vector<std::uint8_t> jpeg = test::ReadFileBytes(picture_);
    // Runs one Load on the given workflow and returns the image from the flash. The name is given
    // twice because a successful Load reads the field twice.
    const auto loaded = [&](LoadWorkflow& workflow) {
        RecordingUi ui({picture_, picture_});
        EXPECT_EQ(workflow.Run(ui), LoadOutcome::Loaded);
        return writer_.ReadMemory(0x00E80000, 1152128);
    };
    // Built once, before the settings change. The later Loads see the new values, so the job must
    // read them at each run and not when it is constructed.
    LoadWorkflow workflow(log_, settings_, file_, transport_, clock_);
    // Settings from before the choice existed: the whole picture on black.
    EXPECT_EQ(loaded(workflow), test::ExpectedSplash(jpeg, kPixelFormat18Bit));
    settings_.WriteText("Settings", "FitMode", "fill");
    settings_.WriteText("Settings", "Background", "white");
    const FitChoice fillWhite{FitMode::kFill, {false, 255, 255, 255}};
    EXPECT_EQ(loaded(workflow), test::ExpectedSplash(jpeg, kPixelFormat18Bit, fillWhite));
    // Guards the check above: if both choices gave the same image for this picture, a job that
    // ignored the settings would pass as well.
    EXPECT_NE(test::ExpectedSplash(jpeg, kPixelFormat18Bit, fillWhite),
              test::ExpectedSplash(jpeg, kPixelFormat18Bit));
    // Texts it does not know read as the default, each on its own.
    settings_.WriteText("Settings", "FitMode", "stretch");
    // The unknown "stretch" falls back to kFit, while the white background set earlier stays in
    // force.
    EXPECT_EQ(loaded(workflow),
              test::ExpectedSplash(jpeg, kPixelFormat18Bit, {FitMode::kFit, {false, 255, 255, 255}}));
    // The dither the settings hold; one it does not know reads as none.
    settings_.WriteText("Settings", "Dither", "ordered");
    const FitChoice ordered{FitMode::kFit, {false, 255, 255, 255}, DitherMode::kOrdered};
    EXPECT_EQ(loaded(workflow), test::ExpectedSplash(jpeg, kPixelFormat18Bit, ordered));
    // The same guard for the dither: the two images must differ for this picture.
    EXPECT_NE(test::ExpectedSplash(jpeg, kPixelFormat18Bit, ordered),
              test::ExpectedSplash(jpeg, kPixelFormat18Bit, {FitMode::kFit, {false, 255, 255, 255}}));
    settings_.WriteText("Settings", "Dither", "bayer");
    EXPECT_EQ(loaded(workflow),
              test::ExpectedSplash(jpeg, kPixelFormat18Bit, {FitMode::kFit, {false, 255, 255, 255}}));
    // A choice given by the caller goes before the settings.
    const FitChoice edge{FitMode::kFit, {true, 0, 0, 0}};
    // The settings still hold a white background, so the next image can match only if the caller's
    // choice wins.
    workflow.SetFitChoice(edge);
    EXPECT_EQ(loaded(workflow), test::ExpectedSplash(jpeg, kPixelFormat18Bit, edge));
    EXPECT_EQ(settings_.ReadSourceFile(), picture_);
}

TEST_F(LoadWorkflowTest, LoadsPicturesThroughThePlatformsDecoders) {
    file_.platformDecoders = true;
    const std::filesystem::path formats =
        std::filesystem::path(kPicture).parent_path() / "formats";
    const std::string png = Path("logo.png");
    ASSERT_TRUE(std::filesystem::copy_file(formats / "rgba8_37x23.png", png));
    LoadWorkflow workflow(log_, settings_, file_, transport_, clock_);
    // Two names for the Load that succeeds, one for the cut picture below, which stops at
    // conversion before the field is read again.
    RecordingUi loaded({png, png});
    ASSERT_EQ(workflow.Run(loaded), LoadOutcome::Loaded);
    EXPECT_EQ(settings_.ReadSourceFile(), png);

    const std::string cut = Path("cut.png");
    ASSERT_TRUE(std::filesystem::copy_file(formats / "cut_rgb8_37x23.png", cut));
    RecordingUi refused({cut});
    ASSERT_EQ(workflow.Run(refused), LoadOutcome::ConversionFailed);
    // The detailed reason goes to the caller through the workflow; the box keeps its general
    // wording.
    EXPECT_EQ(workflow.ConversionRefusal(),
              "the picture data ends too early: the file is cut short or damaged");
    EXPECT_EQ(refused.Of(UiEvent::Message)[0].text, "Problem converting image " + cut + ".");
    // The cut file's name was not saved, so the name from the earlier Load is still there.
    EXPECT_EQ(settings_.ReadSourceFile(), png);
}

TEST_F(LoadWorkflowTest, KeepsWhyThePictureWasRefusedForTheCallerUntilTheNextLoad) {
    const std::string notes = Path("notes.jpg");
    ASSERT_TRUE(test::WriteFileText(notes, "These are not the pixels you are looking for.\n"));
    // One workflow for both Loads: the reason must still be readable after the first run and be
    // emptied by the second.
    LoadWorkflow workflow(log_, settings_, file_, transport_, clock_);
    RecordingUi refused({notes});
    ASSERT_EQ(workflow.Run(refused), LoadOutcome::ConversionFailed);
    EXPECT_EQ(workflow.ConversionRefusal(), "not a JPEG file");
    // The user is told exactly what the job always said.
    EXPECT_EQ(refused.Of(UiEvent::Message)[0].text, "Problem converting image " + notes + ".");

    RecordingUi loaded({picture_});
    ASSERT_EQ(workflow.Run(loaded), LoadOutcome::Loaded);
    EXPECT_EQ(workflow.ConversionRefusal(), "");
}

TEST_F(LoadWorkflowTest, NoWriterLeavesOnlyTheConnectionRecord) {
    writer_.SetPresent(false);
    RecordingUi ui({picture_});
    ASSERT_EQ(Run(ui), LoadOutcome::NotConnected);
    // Both lines carry the same second, because a link that was not opened has no closing wait.
    EXPECT_EQ(Log(), std::string(kHeader) + "July 04, 2026  13:05:09 - " + kConnectionText + "\n" +
                         "July 04, 2026  13:05:09 - Exiting\n");
    EXPECT_TRUE(ui.Of(UiEvent::ReadName).empty());
    EXPECT_TRUE(ui.Statuses().empty());
    EXPECT_EQ(settings_.ReadSourceFile(), kPreviousName);
    // Nothing can be sent without a device. Compare the next test, where a device is present and
    // gets exactly one request.
    EXPECT_EQ(writer_.RequestCount(), 0u);
}

// Only a writer's identify reply makes the device a writer: after any other answer it is
// closed at once with nothing more sent, and the job ends as when no writer is there.
TEST_F(LoadWorkflowTest, ADeviceThatFailsTheIdentifyGetsNothingMore) {
    writer_.FailIdentify();
    RecordingUi ui({picture_});
    ASSERT_EQ(Run(ui), LoadOutcome::NotConnected);
    // The identify itself is the one request. An erase or write sent to a device that is not a
    // writer could do harm, so the job must stop here.
    EXPECT_EQ(writer_.RequestCount(), 1u);
    EXPECT_FALSE(writer_.IsOpen());
    const auto messages = ui.Of(UiEvent::Message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kConnectionText);
    EXPECT_EQ(messages[0].caption, "Error");
    EXPECT_TRUE(ui.Of(UiEvent::ReadName).empty());
    EXPECT_EQ(settings_.ReadSourceFile(), kPreviousName);
}

TEST_F(LoadWorkflowTest, TwoCommandsLeaveTwoCompleteRecords) {
    RecordingUi first({picture_});
    ASSERT_EQ(Run(first), LoadOutcome::Loaded);
    writer_.SetPresent(false);
    RecordingUi second({picture_});
    ASSERT_EQ(Run(second), LoadOutcome::NotConnected);
    // The second record is appended to the first and has its own version line. It starts at
    // 13:05:11 because the first Load's closing wait has moved the shared clock.
    EXPECT_EQ(Log(), std::string(kHeader) + "July 04, 2026  13:05:09 - Picture " + picture_ +
                         " has been loaded.\n\n" + "July 04, 2026  13:05:11 - Exiting\n" +
                         "July 04, 2026  13:05:11 - : Version: 2.00\n" +
                         "July 04, 2026  13:05:11 - " + kConnectionText + "\n" +
                         "July 04, 2026  13:05:11 - Exiting\n");
    EXPECT_FALSE(log_.IsOpen());
}

TEST_F(LoadWorkflowTest, AHeldLogLeavesTheJobRunningAndNothingLogged) {
    // Takes the log file before the job can open it, and must hold it until the Load is over for
    // the test to mean anything.
    test::ExclusiveHolder other(Path("QVUpdate.log"));
    ASSERT_TRUE(other.Held());

    RecordingUi ui({picture_});
    EXPECT_EQ(Run(ui), LoadOutcome::Loaded);
    EXPECT_EQ(Log(), "");
    // 18 blocks are the whole image for type 16, so the missing log cut nothing from the Load.
    EXPECT_EQ(Requests(kCmdWriteBlock).size(), 18u);
    other.Release();
    // Read again after the release, to show that nothing was written while the file was held or
    // kept back for later.
    EXPECT_EQ(Log(), "");
}

TEST_F(LoadWorkflowTest, AMissingDocumentsFolderLeavesTheJobRunning) {
    // This folder is not created, neither here nor by the job, as the check after the run
    // confirms.
    const std::string nowhere = Path("Documents");
    const std::unique_ptr<LogFile> file = platform::NewLogFile();
    ActivityLog log(*file, clock_, nowhere, "2.000");
    RecordingUi ui({picture_});
    EXPECT_EQ(Run(ui, &log), LoadOutcome::Loaded);
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    EXPECT_EQ(ui.Of(UiEvent::Message).size(), 1u);
}

TEST_F(LoadWorkflowTest, WhatCannotBeOpenedAsAFileIsNotOpened) {
    const std::string longName = Path("") + std::string(5000, 'x') + ".jpg";
    // In turn: a missing file, a folder, a name beyond what file systems take, an empty name, and
    // one with a zero byte inside. Read as a C string, the last would end at that byte and open
    // the real picture, so the job must look at the full length. The zero is added as a separate
    // string because a literal would stop there.
    for (const std::string& name : {Path("missing.jpg"), dir_.Path().string(), longName,
                                    std::string(), picture_ + std::string(1, '\0') + "tail"}) {
        RecordingUi ui({name});
        EXPECT_EQ(Run(ui), LoadOutcome::FileNotOpened);
        ASSERT_EQ(ui.Of(UiEvent::Message).size(), 1u);
        EXPECT_EQ(ui.Of(UiEvent::Message)[0].text, "Unable to open " + name + ".");
        EXPECT_EQ(ui.Of(UiEvent::Message)[0].caption, "File Error");
    }
    // The overlong name must reach the log uncut, followed by the usual blank line.
    EXPECT_NE(Log().find("Unable to open " + longName + ".\n\n"), std::string::npos);
}

TEST_F(LoadWorkflowTest, AFileTooLongToHoldIsRefusedNotCutShort) {
    const std::string huge = Path("huge.jpg");
    {
        // A sparse file: a JPEG at the front and more than 4 GiB in all.
        ASSERT_TRUE(std::filesystem::copy_file(picture_, huge));
        std::error_code error;
        // The shift binds before the OR, so the length is 4294967296 + 16 = 4294967312 bytes. Kept
        // in 32 bits it would become 16, and the job would take the file for a tiny one instead of
        // refusing it.
        std::filesystem::resize_file(huge, std::uint64_t{1} << 32 | 16, error);
        // Some file systems cannot hold such a file; that says nothing about the job, so the test
        // is skipped rather than failed.
        if (error)
            GTEST_SKIP() << "no room for a sparse file here";
    }
    RecordingUi ui({huge});
    EXPECT_EQ(Run(ui), LoadOutcome::NoMemoryForFile);
    // The refusal comes from the length alone, before any memory is asked for.
    EXPECT_TRUE(allocator_.sizes.empty());
    ASSERT_EQ(ui.Of(UiEvent::Message).size(), 1u);
    EXPECT_EQ(ui.Of(UiEvent::Message)[0].text, "Not enough memory to load " + huge + ".");
    EXPECT_EQ(ui.Of(UiEvent::Message)[0].caption, "Memory Error");
    EXPECT_TRUE(Requests(kCmdErase).empty());
}

} // namespace
} // namespace glintwell
