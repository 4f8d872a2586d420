// The writer jobs around the Load: the backup of the picture a Load replaces, putting a
// backup back, and stopping a job at a safe point. Against the simulated writer, with an
// injected clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "ActivityLog.h"
#include "BackupFolder.h"
#include "ExpectedSplash.h"
#include "LoadWorkflow.h"
#include "RestoreWorkflow.h"
#include "SimulatedWriter.h"
#include "SplashCapability.h"
#include "StopRequest.h"
#include "SystemFiles.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "UsbTransport.h"
#include "WriterCommands.h"
#include "WriterModels.h"

namespace glintwell {
namespace {

using test::FakeClock;
using test::RecordingUi;
using test::UiEvent;

constexpr char kPicture[] = GLINTWELL_TEST_PICTURE;
constexpr std::uint32_t kLength18Bit = 1152128;

class WriterJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::UseUtc();
        ASSERT_TRUE(std::filesystem::copy_file(kPicture, picture_));
        // What the writer shows before the Load: a known splash image of another picture.
        known_ = test::ExpectedSplash(test::ReadFileBytes(picture_), kPixelFormat18Bit);
        std::reverse(known_.begin() + 64, known_.end() - 64);
        writer_.PreloadMemory(kFixedSplashAddress, known_);
    }

    LoadOutcome Load(RecordingUi& ui, const StopRequest* stop = nullptr) {
        LoadWorkflow workflow(log_, settings_, *file_, transport_, clock_);
        workflow.SetBackupFolder(&backups_);
        workflow.SetStopRequest(stop);
        const LoadOutcome outcome = workflow.Run(ui);
        lastBackup_ = workflow.LastBackup();
        return outcome;
    }

    LoadOutcome Restore(LoadUserInterface& ui, const StopRequest* stop = nullptr) {
        RestoreWorkflow workflow(log_, backups_, *file_, transport_, clock_);
        workflow.SetStopRequest(stop);
        return workflow.Run(ui);
    }

    std::vector<std::uint8_t> Held() const {
        return writer_.ReadMemory(kFixedSplashAddress, kLength18Bit);
    }
    std::vector<std::uint8_t> NewPicture() const {
        return test::ExpectedSplash(test::ReadFileBytes(picture_), kPixelFormat18Bit);
    }
    std::string Log() const { return test::ReadFileText(dir_.File("QVUpdate.log")); }
    std::size_t Count(std::uint16_t code) const { return writer_.RequestsWithCode(code).size(); }

    test::TempDir dir_;
    std::string picture_ = dir_.File("picture.jpg");
    std::vector<std::uint8_t> known_;
    FakeClock clock_;
    std::unique_ptr<LogFile> logFile_ = platform::NewLogFile();
    ActivityLog log_{*logFile_, clock_, dir_.Path().string(), "2.000"};
    test::MemorySettingsStore settings_;
    std::unique_ptr<PictureFile> file_ = platform::NewPictureFile();
    BackupFolder backups_{(dir_.Path() / "backups").string(), &platform::SaveNewFileWhole, clock_};
    BackupReport lastBackup_;
    SimulatedWriter writer_{16};
    UsbTransport transport_{writer_};
};

TEST_F(WriterJobTest, LoadKeepsTheReplacedPictureBeforeItErases) {
    RecordingUi ui({picture_});
    ASSERT_EQ(Load(ui), LoadOutcome::Loaded);

    ASSERT_TRUE(lastBackup_.attempted);
    EXPECT_EQ(lastBackup_.problem, "");
    EXPECT_EQ(lastBackup_.path, backups_.Newest(16));
    EXPECT_EQ(test::ReadFileBytes(lastBackup_.path), known_);
    EXPECT_EQ(Held(), NewPicture());

    // Every read came before the erase, over exactly the range that the erase then cleared:
    // the picture and the rest of its last sector.
    const std::vector<RecordedRequest> requests = writer_.Requests();
    const auto erase = std::find_if(requests.begin(), requests.end(),
                                    [](const auto& r) { return r.header.code == kCmdErase; });
    ASSERT_NE(erase, requests.end());
    std::uint64_t readFrom = ~0ull;
    std::uint64_t readTo = 0;
    for (auto r = requests.begin(); r != requests.end(); ++r) {
        if (r->header.code != kCmdReadMemory)
            continue;
        EXPECT_LT(r, erase);
        readFrom = std::min<std::uint64_t>(readFrom, r->header.params[0]);
        readTo = std::max<std::uint64_t>(readTo,
                                         std::uint64_t{r->header.params[0]} + r->header.params[1]);
    }
    EXPECT_EQ(readFrom, kFixedSplashAddress);
    EXPECT_EQ(readTo, kFixedSplashAddress + 1179648u);

    // The user is told exactly what a Load without backups tells.
    EXPECT_EQ(ui.Statuses(),
              (std::vector<std::string>{"Reading Picture...", "Converting Picture...",
                                        "Erasing Old Splash Screen...",
                                        "Loading New Splash Screen...", " "}));
    ASSERT_EQ(ui.Of(UiEvent::Message).size(), 1u);
    EXPECT_EQ(ui.Of(UiEvent::Message)[0].caption, "Success");
    EXPECT_EQ(Log().find("backup"), std::string::npos);
}

class FailedReadBackTest : public WriterJobTest,
                           public ::testing::WithParamInterface<ReplyFault> {};

// No backup, and the user says no: the writer is left as it was.
TEST_P(FailedReadBackTest, StopsBeforeTheEraseUnlessTheUserGoesOn) {
    writer_.SetReplyFault(kCmdReadMemory, GetParam());
    const std::string why = "Unable to read the picture back from the writer at address 0x00E80000.";
    RecordingUi ui({picture_});
    ASSERT_EQ(Load(ui), LoadOutcome::NoBackupMade);
    EXPECT_EQ(ui.noBackupAsked, std::vector<std::string>{why});
    EXPECT_TRUE(backups_.Backups(16).empty());
    EXPECT_EQ(Count(kCmdErase), 0u);
    EXPECT_EQ(Count(kCmdWriteBlock), 0u);
    EXPECT_EQ(Held(), known_);
    EXPECT_TRUE(ui.Of(UiEvent::Message).empty());
    EXPECT_NE(Log().find("No backup could be made of the picture the writer shows (" + why +
                         "); nothing was erased.\n"),
              std::string::npos)
        << Log();

    // Yes: the Load goes on without one.
    writer_.ClearRequests();
    RecordingUi yes({picture_});
    yes.goOnWithoutBackup = true;
    ASSERT_EQ(Load(yes), LoadOutcome::Loaded);
    EXPECT_EQ(lastBackup_.problem, why);
    EXPECT_EQ(Held(), NewPicture());
    const auto messages = yes.Of(UiEvent::Message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Picture " + picture_ + " has been loaded.");
}

// A writer that answers the read with an error, and one that does not answer at all (the
// link is then connected again before the erase).
INSTANTIATE_TEST_SUITE_P(Replies, FailedReadBackTest,
                         ::testing::Values(ReplyFault::Garbled, ReplyFault::NoAnswer));

// A backup that cannot be saved (here its folder cannot be made; a full disk is the same)
// stops the Load and the restore before the erase.
TEST_F(WriterJobTest, ABackupThatCannotBeSavedStopsBeforeTheErase) {
    const std::string blocker = dir_.File("plain-file");
    ASSERT_TRUE(test::WriteFileText(blocker, "x"));
    BackupFolder blocked(blocker + "/backups", &platform::SaveNewFileWhole, clock_);
    RecordingUi ui({picture_});
    LoadWorkflow load(log_, settings_, *file_, transport_, clock_);
    load.SetBackupFolder(&blocked);
    ASSERT_EQ(load.Run(ui), LoadOutcome::NoBackupMade);
    ASSERT_EQ(ui.noBackupAsked.size(), 1u);
    EXPECT_TRUE(ui.noBackupAsked[0].starts_with("cannot make the folder " + blocker))
        << ui.noBackupAsked[0];
    EXPECT_EQ(Count(kCmdErase), 0u);
    EXPECT_EQ(Held(), known_);

    const std::string kept = dir_.File("kept.bin");
    ASSERT_TRUE(test::WriteFileText(kept, std::string(known_.begin(), known_.end())));
    RecordingUi restoring({kept});
    RestoreWorkflow restore(log_, blocked, *file_, transport_, clock_);
    ASSERT_EQ(restore.Run(restoring), LoadOutcome::NoBackupMade);
    EXPECT_EQ(restoring.noBackupAsked.size(), 1u);
    EXPECT_EQ(Count(kCmdErase), 0u);
}

// Load, Put Back, Put Back again: the Load's picture is back, since the restore kept a
// backup of the picture it replaced.
TEST_F(WriterJobTest, APutBackCanBePutBackInTurn) {
    RecordingUi load({picture_});
    ASSERT_EQ(Load(load), LoadOutcome::Loaded);
    RecordingUi back({""});
    ASSERT_EQ(Restore(back), LoadOutcome::Loaded);
    EXPECT_EQ(Held(), known_);
    RecordingUi again({""});
    ASSERT_EQ(Restore(again), LoadOutcome::Loaded);
    EXPECT_EQ(Held(), NewPicture());
    // Newest first: the Load's picture, then the first one (the writer's own).
    ASSERT_EQ(again.offered.size(), 1u);
    ASSERT_EQ(again.offered[0].size(), 2u);
    EXPECT_FALSE(again.offered[0][0].first);
    EXPECT_TRUE(again.offered[0][1].first);
    // The second Put Back replaced the writer's own picture, which the first backup holds:
    // that backup became the newest (still the first), no copy was added.
    EXPECT_FALSE(std::filesystem::exists(again.offered[0][1].path));
    EXPECT_EQ(backups_.Backups(16).size(), 2u);
    EXPECT_EQ(test::ReadFileBytes(backups_.Newest(16)), known_);
    EXPECT_TRUE(backups_.List(16).back().first);
}

// Putting back the newest backup again and again moves between two pictures without ever
// keeping a second copy of either: the other backups stay.
TEST_F(WriterJobTest, TwelvePutBacksOfTheNewestKeepEveryPictureOnce) {
    const std::filesystem::path folder = dir_.Path() / "backups";
    std::filesystem::create_directories(folder);
    std::vector<std::vector<std::uint8_t>> pictures;
    for (int i = 0; i < 3; ++i) {
        std::vector<std::uint8_t> picture = NewPicture();
        std::fill(picture.begin() + 64 + i * 1000, picture.begin() + 64 + i * 1000 + 500,
                  std::uint8_t{0x15});
        const std::string name = "type-16_2026-01-0" + std::to_string(i + 1) + "_10-00-00.bin";
        ASSERT_TRUE(test::WriteFileText((folder / name).string(),
                                        std::string(picture.begin(), picture.end())));
        pictures.push_back(picture);
    }
    for (int i = 0; i < 12; ++i) {
        RecordingUi ui({""});
        ASSERT_EQ(Restore(ui), LoadOutcome::Loaded) << i;
        EXPECT_EQ(Held(), i % 2 == 0 ? pictures[2] : known_) << i;
    }
    std::set<std::vector<std::uint8_t>> distinct;
    const std::vector<std::string> kept = backups_.Backups(16);
    for (const std::string& path : kept)
        distinct.insert(test::ReadFileBytes(path));
    EXPECT_EQ(kept.size(), 4u);
    EXPECT_EQ(distinct.size(), kept.size());
    for (const auto& picture : pictures)
        EXPECT_EQ(distinct.count(picture), 1u);
    EXPECT_EQ(distinct.count(known_), 1u);
}

// Putting back the backup of the very picture the writer shows: that backup becomes the
// newest under its new name, and the restore names the file as it now is.
TEST_F(WriterJobTest, PuttingBackThePictureTheWriterShowsNamesTheBackupByItsNewName) {
    RecordingUi load({picture_});
    ASSERT_EQ(Load(load), LoadOutcome::Loaded);
    const std::string kept = lastBackup_.path;
    RecordingUi first({kept});
    ASSERT_EQ(Restore(first), LoadOutcome::Loaded);
    ASSERT_EQ(Held(), known_);

    RecordingUi again({kept});
    RestoreWorkflow workflow(log_, backups_, *file_, transport_, clock_);
    ASSERT_EQ(workflow.Run(again), LoadOutcome::Loaded);
    EXPECT_EQ(Held(), known_);
    const std::string renamed = backups_.Newest(16);
    EXPECT_NE(renamed, kept);
    EXPECT_FALSE(std::filesystem::exists(kept));
    EXPECT_EQ(test::ReadFileBytes(renamed), known_);
    EXPECT_EQ(workflow.BackupPath(), renamed);
    const auto messages = again.Of(UiEvent::Message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Picture " + renamed + " has been loaded.");
    EXPECT_EQ(backups_.Backups(16).size(), 2u);
}

struct SectorRestRow {
    const char* name;
    std::uint32_t type;
    std::uint32_t format;
    bool restHolds;     // the rest of the picture's last sector holds something
    std::size_t backup; // the length of the backup the Load keeps
};

void PrintTo(const SectorRestRow& row, std::ostream* os) {
    *os << row.name;
}

class SectorRestTest : public WriterJobTest, public ::testing::WithParamInterface<SectorRestRow> {
protected:
    // The writer's splash area, and what it holds up to the end of the picture's last sector.
    std::uint32_t Address() const {
        return GetParam().format == kPixelFormat18Bit ? kFixedSplashAddress
                                                      : SimulatedWriter::kDefaultRegion3Address;
    }
    std::vector<std::uint8_t> Area() const {
        std::vector<std::uint8_t> area =
            test::ExpectedSplash(test::ReadFileBytes(picture_), GetParam().format);
        std::reverse(area.begin() + 64, area.end() - 64);
        const std::size_t image = area.size();
        area.resize((image + kEraseUnit - 1) / kEraseUnit * kEraseUnit, 0xFF);
        if (GetParam().restHolds) {
            for (std::size_t i = image; i < area.size(); ++i)
                area[i] = static_cast<std::uint8_t>(i * 7 + 1);
        }
        return area;
    }
};

// The erase clears whole sectors: the backup keeps what the erase clears after the picture
// too (when that is not erased already), and putting it back brings all of it back.
TEST_P(SectorRestTest, TheBackupKeepsAllTheEraseClearsAndPutBackRestoresIt) {
    writer_.SetType(GetParam().type);
    const std::vector<std::uint8_t> area = Area();
    writer_.PreloadMemory(Address(), area);

    RecordingUi load({picture_});
    ASSERT_EQ(Load(load), LoadOutcome::Loaded);
    ASSERT_EQ(lastBackup_.problem, "");
    const std::vector<std::uint8_t> kept = test::ReadFileBytes(lastBackup_.path);
    EXPECT_EQ(kept.size(), GetParam().backup);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), area.begin()));

    RecordingUi back({""});
    ASSERT_EQ(Restore(back), LoadOutcome::Loaded);
    EXPECT_EQ(writer_.ReadMemory(Address(), static_cast<std::uint32_t>(area.size())), area);
}

// A backup of the picture alone (as earlier versions kept them) is put back as before: the
// rest of the sector is left erased, and the restore's own backup keeps what it held.
TEST_P(SectorRestTest, ABackupOfThePictureAloneIsStillPutBack) {
    writer_.SetType(GetParam().type);
    const std::vector<std::uint8_t> area = Area();
    writer_.PreloadMemory(Address(), area);
    const std::vector<std::uint8_t> older =
        test::ExpectedSplash(test::ReadFileBytes(picture_), GetParam().format);
    const std::string file = dir_.File("older.bin");
    ASSERT_TRUE(test::WriteFileText(file, std::string(older.begin(), older.end())));

    RecordingUi ui({file});
    ASSERT_EQ(Restore(ui), LoadOutcome::Loaded);
    std::vector<std::uint8_t> expected = older;
    expected.resize(area.size(), 0xFF);
    EXPECT_EQ(writer_.ReadMemory(Address(), static_cast<std::uint32_t>(area.size())), expected);
    const std::vector<std::uint8_t> kept = test::ReadFileBytes(backups_.Newest(GetParam().type));
    EXPECT_EQ(kept.size(), GetParam().backup);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), area.begin()));
}

INSTANTIATE_TEST_SUITE_P(
    Writers, SectorRestTest,
    ::testing::Values(SectorRestRow{"Rest18Bit", 16, kPixelFormat18Bit, true, 1179648},
                      SectorRestRow{"Rest16Bit", 19, kPixelFormat16Bit, true, 786432},
                      SectorRestRow{"ErasedRest18Bit", 16, kPixelFormat18Bit, false, 1152128},
                      SectorRestRow{"ErasedRest16Bit", 19, kPixelFormat16Bit, false, 768128}),
    [](const auto& info) { return std::string(info.param.name); });

// A writer whose picture area is erased: nothing is kept, and no erased area is ever
// offered, even one an earlier version kept; an older picture is.
TEST_F(WriterJobTest, AnErasedPictureAreaIsNeitherKeptNorOffered) {
    writer_.PreloadMemory(kFixedSplashAddress, std::vector<std::uint8_t>(kLength18Bit, 0xFF));
    RecordingUi load({picture_});
    ASSERT_EQ(Load(load), LoadOutcome::Loaded);
    EXPECT_TRUE(lastBackup_.erased);
    EXPECT_EQ(lastBackup_.problem, "");
    EXPECT_TRUE(backups_.Backups(16).empty());
    EXPECT_TRUE(load.noBackupAsked.empty());

    RecordingUi none({""});
    EXPECT_EQ(Restore(none), LoadOutcome::NoBackup);
    EXPECT_TRUE(none.offered.empty());

    const std::filesystem::path folder = dir_.Path() / "backups";
    std::filesystem::create_directories(folder);
    const std::string good = (folder / "type-16_2026-01-01_10-00-00.bin").string();
    ASSERT_TRUE(test::WriteFileText(good, std::string(known_.begin(), known_.end())));
    ASSERT_TRUE(test::WriteFileText((folder / "type-16_2026-02-01_10-00-00.bin").string(),
                                    std::string(kLength18Bit, '\xFF')));
    RecordingUi restore({""});
    ASSERT_EQ(Restore(restore), LoadOutcome::Loaded);
    ASSERT_EQ(restore.offered.size(), 1u);
    ASSERT_EQ(restore.offered[0].size(), 1u);
    EXPECT_EQ(restore.offered[0][0].path, good);
    EXPECT_TRUE(restore.offered[0][0].first);
    EXPECT_EQ(restore.offered[0][0].dateText, "2026-01-01 10:00:00");
    EXPECT_EQ(Held(), known_);
}

TEST_F(WriterJobTest, RestorePutsTheNewestBackupBack) {
    RecordingUi load({picture_});
    ASSERT_EQ(Load(load), LoadOutcome::Loaded);
    const std::string backup = lastBackup_.path;
    writer_.ClearRequests();

    RecordingUi ui({""});
    ASSERT_EQ(Restore(ui), LoadOutcome::Loaded);
    EXPECT_EQ(Held(), known_);
    EXPECT_EQ(Count(kCmdErase), 1u);
    EXPECT_EQ(Count(kCmdWriteBlock), 18u);
    EXPECT_EQ(ui.Statuses(),
              (std::vector<std::string>{"Reading Picture...", "Erasing Old Splash Screen...",
                                        "Loading New Splash Screen...", " "}));
    const auto messages = ui.Of(UiEvent::Message);
    ASSERT_EQ(messages.size(), 1u);
    // The newest backup is told as a picture and its date, not as a file.
    EXPECT_EQ(messages[0].text.rfind("The picture your writer showed before 20", 0), 0u)
        << messages[0].text;
    EXPECT_TRUE(messages[0].text.ends_with(" is back on it.")) << messages[0].text;
    EXPECT_EQ(messages[0].caption, "Success");
    EXPECT_EQ(ui.Of(UiEvent::Progress).size(), 19u);
    // No picture file was converted, so none is remembered.
    EXPECT_EQ(settings_.ReadSourceFile(), picture_);
}

// Answers the restore's question as told and remembers what it was asked.
class ConfirmingUi final : public LoadUserInterface {
public:
    ConfirmingUi(RecordingUi& inner, bool answer) : inner_(inner), answer_(answer) {}
    void SetStatusText(const std::string& text) override { inner_.SetStatusText(text); }
    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override {
        inner_.ShowMessage(text, caption, icon);
    }
    std::string ReadFileName() override { return inner_.ReadFileName(); }
    bool ConfirmRestore(const std::string& path, const std::string& dateText) override {
        asked.push_back(path + " @ " + dateText);
        return answer_;
    }
    std::vector<std::string> asked;

private:
    RecordingUi& inner_;
    bool answer_;
};

TEST_F(WriterJobTest, RestoreAsksWithTheBackupsDateBeforeItErases) {
    RecordingUi load({picture_});
    ASSERT_EQ(Load(load), LoadOutcome::Loaded);
    const std::string backup = lastBackup_.path;
    writer_.ClearRequests();

    RecordingUi seen({backup});
    ConfirmingUi no(seen, false);
    EXPECT_EQ(Restore(no), LoadOutcome::NotConfirmed);
    EXPECT_EQ(no.asked, std::vector<std::string>{backup + " @ 2026-07-04 13:05:09"});
    EXPECT_EQ(Count(kCmdErase), 0u);
    EXPECT_TRUE(seen.Of(UiEvent::Message).empty());
    EXPECT_EQ(Held(), NewPicture());

    ConfirmingUi yes(seen, true);
    EXPECT_EQ(Restore(yes), LoadOutcome::Loaded);
    EXPECT_EQ(Held(), known_);
}

struct RefusedBackupRow {
    const char* name;
    std::size_t length; // bytes of the file
    bool splashHeader;  // a splash image's header in front
    std::uint32_t format;
    const char* reason;
};

void PrintTo(const RefusedBackupRow& row, std::ostream* os) {
    *os << row.name;
}

class RefusedBackupTest : public WriterJobTest,
                          public ::testing::WithParamInterface<RefusedBackupRow> {};

TEST_P(RefusedBackupTest, IsRefusedBeforeAnythingIsErased) {
    const RefusedBackupRow& row = GetParam();
    std::vector<std::uint8_t> bytes(row.length, 0);
    if (row.splashHeader) {
        bytes = test::ExpectedSplash(test::ReadFileBytes(picture_), row.format);
        bytes.resize(row.length);
    }
    const std::string file = dir_.File("backup.bin");
    ASSERT_TRUE(test::WriteFileText(file, std::string(bytes.begin(), bytes.end())));

    RecordingUi ui({file});
    EXPECT_EQ(Restore(ui), LoadOutcome::BackupUnusable);
    EXPECT_EQ(Count(kCmdErase), 0u);
    EXPECT_EQ(Count(kCmdWriteBlock), 0u);
    EXPECT_EQ(Held(), known_);
    const auto messages = ui.Of(UiEvent::Message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Restore Error");
    EXPECT_EQ(messages[0].text, file + " cannot be put back: " + row.reason);
    EXPECT_NE(Log().find(messages[0].text + "\n\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedBackupTest,
    ::testing::Values(
        RefusedBackupRow{"TooShort", kLength18Bit - 1, true, 3,
                         "it holds 1152127 bytes, and this writer's 18-bit splash image is "
                         "1152128 bytes long."},
        RefusedBackupRow{"OtherFormat", 768128, true, 5,
                         "it holds 768128 bytes, and this writer's 18-bit splash image is "
                         "1152128 bytes long."},
        RefusedBackupRow{"NoHeader", kLength18Bit, false, 3, "it is not a splash image."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriterJobTest, RestoreWithoutAnyBackupSaysSoAndTouchesNothing) {
    RecordingUi ui({""});
    EXPECT_EQ(Restore(ui), LoadOutcome::NoBackup);
    EXPECT_EQ(Count(kCmdErase), 0u);
    const auto messages = ui.Of(UiEvent::Message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "There is no backup of a picture from a " +
                                    std::string(ModelName(16)) + " (type 16) in " +
                                    backups_.Folder() + ".");
    EXPECT_EQ(messages[0].caption, "Restore Error");
}

// Asks for a stop when the job reports that `blocks` blocks are written.
class StopAtBlock final : public LoadUserInterface {
public:
    StopAtBlock(RecordingUi& inner, StopRequest& stop, std::uint32_t blocks)
        : inner_(inner), stop_(stop), blocks_(blocks) {}
    void SetStatusText(const std::string& text) override { inner_.SetStatusText(text); }
    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override {
        inner_.ShowMessage(text, caption, icon);
    }
    std::string ReadFileName() override { return inner_.ReadFileName(); }
    void ReportProgress(std::uint32_t done, std::uint32_t total) override {
        inner_.ReportProgress(done, total);
        if (done == blocks_)
            stop_.Request();
    }

private:
    RecordingUi& inner_;
    StopRequest& stop_;
    std::uint32_t blocks_;
};

TEST_F(WriterJobTest, AStopDuringTheWriteEndsAfterThatBlockAndTheNextLoadWorks) {
    StopRequest stop;
    RecordingUi seen({picture_});
    StopAtBlock ui(seen, stop, 3);
    {
        LoadWorkflow workflow(log_, settings_, *file_, transport_, clock_);
        workflow.SetStopRequest(&stop);
        ASSERT_EQ(workflow.Run(ui), LoadOutcome::Stopped);
    }
    EXPECT_EQ(Count(kCmdWriteBlock), 3u);
    EXPECT_FALSE(writer_.IsOpen());
    const std::string text =
        "Stopped after block 3 of 18: the writer now holds part of the new picture. Load a "
        "picture or put a backup back before switching the writer off.";
    const auto messages = seen.Of(UiEvent::Message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, text);
    EXPECT_EQ(messages[0].caption, "Stopped");
    EXPECT_NE(Log().find(" - " + text + "\n\n"), std::string::npos);
    EXPECT_TRUE(Log().ends_with(" - Exiting\n"));

    // The next Load, with the request cleared, writes the whole picture.
    stop.Clear();
    writer_.ClearRequests();
    RecordingUi again({picture_});
    ASSERT_EQ(Load(again, &stop), LoadOutcome::Loaded);
    EXPECT_EQ(Count(kCmdWriteBlock), 18u);
    EXPECT_EQ(Held(), NewPicture());
}

TEST_F(WriterJobTest, AStopBeforeTheEraseLeavesTheWriterAsItWas) {
    StopRequest stop;
    stop.Request();
    RecordingUi ui({picture_});
    ASSERT_EQ(Load(ui, &stop), LoadOutcome::Stopped);
    EXPECT_EQ(Count(kCmdErase), 0u);
    EXPECT_EQ(Held(), known_);
    const auto messages = ui.Of(UiEvent::Message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              "Stopped before the old picture was erased: the writer still shows it.");

    RecordingUi restore({""});
    EXPECT_EQ(Restore(restore, &stop), LoadOutcome::NoBackup);
}

TEST_F(WriterJobTest, ARestoreStopsAtTheSameSafePoints) {
    RecordingUi load({picture_});
    ASSERT_EQ(Load(load), LoadOutcome::Loaded);
    writer_.ClearRequests();

    StopRequest stop;
    RecordingUi seen({""});
    StopAtBlock ui(seen, stop, 1);
    RestoreWorkflow workflow(log_, backups_, *file_, transport_, clock_);
    workflow.SetStopRequest(&stop);
    EXPECT_EQ(workflow.Run(ui), LoadOutcome::Stopped);
    EXPECT_EQ(Count(kCmdWriteBlock), 1u);
}

} // namespace
} // namespace glintwell
