// The Load session with a fake window: the whole job's calls on the window, in order and on
// the window's thread; the window closing at every step of a Load; the file-name field's
// text as the job takes it.

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <algorithm>

#include "ActivityLog.h"
#include "BackupFolder.h"
#include "ExpectedSplash.h"
#include "LoadSession.h"
#include "LoadSessionFileName.h"
#include "SimulatedWriter.h"
#include "SystemFiles.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "ThreadSafeFakeClock.h"
#include "TwoWriterBackend.h"
#include "UsbTransport.h"
#include "WriterCommands.h"

namespace glintwell {
namespace {

// Drives a LoadSession against a fake window and a simulated writer, then compares the window's
// calls, the writer's memory, the settings and the log with what a Load or a put-back must leave.
// The job runs on its own thread and reaches the window through tasks queued by Post, which the
// test's thread runs in Pump. The fixture owns the clock, folder, settings, window, writer and
// transport that the sessions borrow, so a session must be gone before they are. A typical test
// sets answers, field text or faults first, starts the job, pumps until LoadEnded and then
// compares.
constexpr char kPicture[] = GLINTWELL_TEST_PICTURE;

// A window on the test's thread: records what the session does to it, one text per call,
// and runs posted tasks only when the test pumps them.
class FakeWindow final : public LoadSessionWindow {
public:
    // Clearing the status line sends a single blank, so that event reads "status" followed by two
    // blanks.
    void ShowStatusText(const std::string& text) override { Note("status " + text); }
    void ShowMessageBox(const std::string& text, const std::string& caption,
                        MessageIcon icon) override {
        Note("box " + caption + (icon == MessageIcon::Error ? " (error icon)" : "") + ": " +
             text);
    }
    std::string FileNameText() override {
        Note("read field");
        return field;
    }
    void ShowProgress(std::uint32_t written, std::uint32_t total) override {
        Note("progress " + std::to_string(written) + "/" + std::to_string(total));
    }
    void HideProgress() override { Note("hide progress"); }
    void SetWritingPicture(bool writing) override {
        Note(writing ? "writing on" : "writing off");
    }
    void SetInputEnabled(bool enabled) override { Note(enabled ? "input on" : "input off"); }
    void LoadEnded() override {
        Note("ended");
        // Set after the note, so the flag still becomes true when the hook closes the window from
        // inside this call.
        ended = true;
    }
    QuestionAnswer AskQuestion(const std::string& text, const std::string& caption,
                               bool withCancel, QuestionAnswer defaultAnswer) override {
        // Indexed by the answer's number, so the names must stand in the order of QuestionAnswer's
        // values.
        const char* names[] = {"Yes", "No", "Cancel"};
        Note("ask " + caption + (withCancel ? " [yes/no/cancel, " : " [yes/no, ") +
             names[static_cast<int>(defaultAnswer)] + "]: " + text);
        if (answers.empty())
            return QuestionAnswer::No;
        const QuestionAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }

    LoadSession::Post Post() {
        // Queues a task from whichever thread calls it and wakes a waiting Pump after letting the
        // lock go. The returned function holds this window's address, so the window must outlive
        // each session that was given it.
        return [this](std::function<void()> task) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                tasks_.push_back(std::move(task));
            }
            posted_.notify_all();
        };
    }

    // Runs posted tasks, waiting for each, until `done` holds or `limit` tasks have run;
    // false when no task came within a minute.
    bool Pump(const std::function<bool()>& done, std::size_t limit = SIZE_MAX) {
        // The condition is asked between tasks on the window's own thread, so it may read events
        // and ended without a lock. If it holds at the start, no task runs. Reaching the limit
        // also returns true, so a caller that sets one must check the condition itself.
        for (std::size_t ran = 0; !done() && ran < limit; ++ran) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // The minute starts afresh for each task, so a long job is not cut off as long as
                // tasks keep coming.
                if (!posted_.wait_for(lock, std::chrono::minutes(1),
                                      [&] { return !tasks_.empty(); }))
                    return false;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            // Run with the lock released: the task itself or the job's thread may post meanwhile,
            // and this mutex cannot be locked twice by one thread.
            task();
        }
        return true;
    }

    // Runs whatever is waiting now, without waiting for more.
    void RunWaiting() {
        for (;;) {
            std::function<void()> task;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                // The queue is looked at again after each task, so tasks posted by the ones run
                // here are run too.
                if (tasks_.empty())
                    return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    std::string field;
    std::vector<std::string> events;
    bool ended = false;
    std::deque<QuestionAnswer> answers; // the questions' answers in turn; then No
    bool offThread = false; // a call came on another thread than the window's
    // Sees every call as it is made (after it is noted).
    std::function<void(std::size_t index)> onCall;

private:
    // Window calls are recorded here, which makes the order of events the order of the calls. Once
    // offThread is true it stays true, so a single call from a wrong thread is enough to fail a
    // test. The list has no lock, because the calls belong on the test's thread.
    void Note(std::string what) {
        offThread = offThread || std::this_thread::get_id() != thread_;
        events.push_back(std::move(what));
        // The hook gets the index of the call just noted and runs before that call returns; this
        // is how a test closes the window from inside a call.
        if (onCall)
            onCall(events.size() - 1);
    }

    // Taken when the window is made. The fixture is built on the thread that runs the test, so
    // that thread counts as the window's.
    std::thread::id thread_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
};

class LoadSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The log and the questions show times of day; with UTC the expected 13:05:09 does not
        // depend on where the test runs.
        test::UseUtc();
        window.field = kPicture;
    }

    // Lends the fixture's clock, transport and settings by pointer or reference, so a test can
    // look at them after the job has used them.
    LoadSession::Environment TestEnvironment() {
        LoadSession::Environment environment;
        environment.clock = &clock;
        environment.transport = &transport;
        environment.openSettings = [this] {
            // Each opening gives a new wrapper round the same store, so what one session writes
            // the next one reads back.
            return std::make_unique<SharedSettings>(settings, settingsMutex);
        };
        environment.logFolder = folder.Path().string();
        return environment;
    }

    // Leaves newBackupFolder unset, so these sessions make no backup and refuse a put-back; the
    // backup tests set it on their own copy. The version text 2.000 is expected in the log as
    // 2.00.
    static LoadSession::System TestSystem() {
        LoadSession::System system;
        system.newLogFile = platform::NewLogFile;
        system.documentsFolder = [] { return std::string(); };
        system.versionText = "2.000";
        system.openUserSettings = [] { return std::make_unique<test::MemorySettingsStore>(); };
        system.newPictureFile = platform::NewPictureFile;
        return system;
    }

    std::unique_ptr<LoadSession> MakeSession(LoadSession::Environment environment,
                                             LoadSession::System system = TestSystem()) {
        return std::make_unique<LoadSession>(window, window.Post(), std::move(environment),
                                             std::move(system));
    }

    // Starts a Load and runs the window until the session says it ended.
    void LoadAndWait(LoadSession& session) {
        // The Load before left the flag true; without this reset Pump would return before running
        // a single task.
        window.ended = false;
        ASSERT_TRUE(session.Start());
        ASSERT_TRUE(window.Pump([&] { return window.ended; }));
        EXPECT_FALSE(session.IsRunning());
    }

    std::string LogText() const {
        return test::ReadFileText(folder.Path() / std::string(ActivityLog::kFileName));
    }
    // Locked because the job's thread reaches the same store through SharedSettings with this
    // mutex.
    std::string Stored() {
        const std::lock_guard<std::mutex> lock(settingsMutex);
        return settings.ReadSourceFile();
    }

    // The settings store the job opens on its thread, kept by the test.
    class SharedSettings final : public SettingsStore {
    public:
        // Holds references only, so the job may destroy its store when it is done and the settings
        // stay with the fixture.
        SharedSettings(test::MemorySettingsStore& store, std::mutex& mutex)
            : store_(store), mutex_(mutex) {}
        std::string ReadText(const std::string& s, const std::string& e) const override {
            // The mutex is held by reference, so a const method can lock it.
            const std::lock_guard<std::mutex> lock(mutex_);
            return store_.ReadText(s, e);
        }
        void WriteText(const std::string& s, const std::string& e,
                       const std::string& t) override {
            const std::lock_guard<std::mutex> lock(mutex_);
            store_.WriteText(s, e, t);
        }

    private:
        test::MemorySettingsStore& store_;
        std::mutex& mutex_;
    };

    test::ThreadSafeFakeClock clock;
    test::TempDir folder;
    test::MemorySettingsStore settings;
    std::mutex settingsMutex;
    FakeWindow window;
    // Declared before the transport that is built on it: members are made in this order and
    // destroyed in reverse.
    SimulatedWriter writer{19};
    UsbTransport transport{writer};
};

// Every call of a whole Load on a type-19 writer (768,128 bytes in 12 blocks), in order.
std::vector<std::string> WholeLoadEvents(const std::string& picture) {
    // The list comes to 34 calls: these 13, then 13 for progress, one to end the writing, four for
    // the cleared status and the box, and three to finish. The closing test counts its steps from
    // that total.
    std::vector<std::string> events{"input off", "read field", "read field",
                                    "hide progress", "status Reading Picture...",
                                    "hide progress", "status Converting Picture...",
                                    "read field", "writing on", "hide progress",
                                    "status Erasing Old Splash Screen...", "hide progress",
                                    "status Loading New Splash Screen..."};
    // Runs from 0 to 12 inclusive, since progress is also shown before the first block: 12 blocks
    // give 13 calls.
    for (int block = 0; block <= 12; ++block)
        events.push_back("progress " + std::to_string(block) + "/12");
    events.push_back("writing off");
    for (const char* last : {"status  ", "box Success: Picture %s has been loaded."}) {
        std::string text = last;
        // Only the box text holds %s; the clearing status has none and is added unchanged.
        const std::size_t at = text.find("%s");
        if (at != std::string::npos)
            text.replace(at, 2, picture);
        events.push_back("hide progress");
        events.push_back(text);
    }
    events.insert(events.end(), {"hide progress", "input on", "ended"});
    return events;
}

TEST_F(LoadSessionTest, WholeLoadMakesEveryCallOnTheWindowInOrderOnItsThread) {
    const auto session = MakeSession(TestEnvironment());
    LoadAndWait(*session);

    EXPECT_EQ(window.events, WholeLoadEvents(kPicture));
    EXPECT_FALSE(window.offThread);
    EXPECT_EQ(Stored(), kPicture);
    // The whole list is compared, so a second pause or one of another length would fail here as
    // well.
    EXPECT_EQ(clock.Sleeps(),
              std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(2000)});
    EXPECT_FALSE(writer.IsOpen());
    const std::string log = LogText();
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the log begins with that line.
    EXPECT_EQ(log.rfind("July 04, 2026  13:05:09 - : Version: 2.00\n", 0), 0u) << log;
    EXPECT_NE(log.find(" - Picture " + std::string(kPicture) + " has been loaded.\n\n"),
              std::string::npos);
    EXPECT_TRUE(log.ends_with(" - Exiting\n"));

    // A second Load in a row goes the same way.
    window.events.clear();
    LoadAndWait(*session);
    EXPECT_EQ(window.events, WholeLoadEvents(kPicture));
}

// Two writers answer: the window is asked about each in turn, by model and where it is
// connected, and only the one it says Yes to is erased and written; Cancel loads on none.
TEST_F(LoadSessionTest, WithTwoWritersTheWindowChoosesWhichOneIsLoaded) {
    // This writer, the backend and the transport are declared before the session, so they are
    // still there while its job runs and when it is destroyed.
    SimulatedWriter second(16);
    test::TwoWriterBackend both(writer, second);
    UsbTransport twoTransport(both);
    LoadSession::Environment environment = TestEnvironment();
    environment.transport = &twoTransport;
    const auto session = MakeSession(std::move(environment));

    window.answers = {QuestionAnswer::Cancel};
    LoadAndWait(*session);
    EXPECT_EQ(writer.RequestsWithCode(kCmdErase).size() + second.RequestsWithCode(kCmdErase).size(),
              0u);
    // Cancelling is a choice and not a failure, so no box of either kind may follow it.
    EXPECT_EQ(std::count_if(window.events.begin(), window.events.end(),
                            [](const std::string& e) { return e.starts_with("box "); }),
              0);

    window.events.clear();
    // No passes over the type-19 writer and Yes takes the type-16 one. The second question offers
    // no Cancel, as there is no further writer for No to move on to.
    window.answers = {QuestionAnswer::No, QuestionAnswer::Yes};
    LoadAndWait(*session);
    std::vector<std::string> asked;
    for (const std::string& event : window.events)
        if (event.starts_with("ask "))
            asked.push_back(event);
    const std::string found = "More than one writer is connected:\n"
                              "  Kestova Full Machine (type 19) at bus 1, port 1\n"
                              "  Ondara (type 16) at bus 1, port 2\n\n";
    EXPECT_EQ(asked, (std::vector<std::string>{
                         "ask Choose Writer [yes/no/cancel, Cancel]: " + found +
                             "Load onto the Kestova Full Machine (type 19) at bus 1, port 1? "
                             "(No asks about the next one.)",
                         "ask Choose Writer [yes/no, No]: " + found +
                             "Load onto the Ondara (type 16) at bus 1, port 2?"}));
    EXPECT_EQ(writer.RequestsWithCode(kCmdErase).size(), 0u);
    // A type-16 picture takes 18 blocks where type 19 takes 12, so the count also shows that the
    // picture was made for the chosen writer.
    EXPECT_EQ(second.RequestsWithCode(kCmdWriteBlock).size(), 18u);
    EXPECT_NE(std::find(window.events.begin(), window.events.end(),
                        "box Success: Picture " + std::string(kPicture) + " has been loaded."),
              window.events.end());
}

TEST_F(LoadSessionTest, PutBackRestoresTheBackupOfTheLastLoadOnceTheWindowSaysYes) {
    // The writer shows a known picture; the Load keeps it, the put-back puts it back.
    std::vector<std::uint8_t> known = test::ExpectedSplash(test::ReadFileBytes(kPicture), 5);
    // Reversing all but the first and last 64 bytes keeps the size and changes the picture, so the
    // old one can be told from the one the Load writes.
    std::reverse(known.begin() + 64, known.end() - 64);
    writer.PreloadMemory(SimulatedWriter::kDefaultRegion3Address, known);
    const auto held = [&] {
        return writer.ReadMemory(SimulatedWriter::kDefaultRegion3Address, known.size());
    };
    LoadSession::System system = TestSystem();
    const std::string backups = (folder.Path() / "backups").string();
    // The folder name is captured by value because this function is copied into the session along
    // with the rest of the system.
    system.newBackupFolder = [backups](Clock& clock) {
        return std::make_unique<BackupFolder>(backups, &platform::SaveNewFileWhole, clock);
    };
    const auto session = MakeSession(TestEnvironment(), system);
    LoadAndWait(*session);
    // Making a backup adds no call on the window: the list is the same as for a Load without a
    // backup folder.
    EXPECT_EQ(window.events, WholeLoadEvents(kPicture));
    // Opens the folder anew at each call, so it lists what is on the disk at that moment for a
    // type-19 writer.
    const auto kept = [&] {
        return BackupFolder(backups, &platform::SaveNewFileWhole, clock).Backups(19);
    };
    ASSERT_EQ(kept().size(), 1u);
    EXPECT_EQ(test::ReadFileBytes(kept()[0]), known);
    const std::vector<std::uint8_t> loaded = held();
    // The two pictures must differ, or the checks below could not tell a put-back from nothing
    // having happened.
    EXPECT_NE(loaded, known);
    const std::string firstQuestion =
        "ask Put Back Previous Picture [yes/no, No]: Put back the picture your writer showed "
        "before 2026-07-04 13:05:09?\nIt is the first picture kept from this writer, most "
        "likely its maker's.\nThe picture it shows now will be erased; a backup of it is kept.";

    // No: nothing is erased and nothing more is shown.
    window.events.clear();
    // No answers are set, so the question gets No from the fake window.
    window.ended = false;
    ASSERT_TRUE(session->StartRestore());
    ASSERT_TRUE(window.Pump([&] { return window.ended; }));
    EXPECT_EQ(window.events,
              (std::vector<std::string>{"input off", "read field", "hide progress", firstQuestion,
                                        "hide progress", "input on", "ended"}));
    EXPECT_EQ(held(), loaded);

    // Yes: the Load's statuses, progress and box, naming the backup.
    window.answers = {QuestionAnswer::Yes};
    window.events.clear();
    window.ended = false;
    const std::string putBack = kept()[0];
    ASSERT_TRUE(session->StartRestore());
    ASSERT_TRUE(window.Pump([&] { return window.ended; }));
    EXPECT_FALSE(window.offThread);
    EXPECT_EQ(held(), known);
    // Shutdown is held off while the backup is written, as during a Load.
    std::vector<std::string> expected{"input off", "read field", "hide progress", firstQuestion,
                                      "hide progress", "status Reading Picture...", "writing on",
                                      "hide progress", "status Erasing Old Splash Screen...",
                                      "hide progress", "status Loading New Splash Screen..."};
    // The backup is a whole type-19 splash and goes over in the same 12 blocks as a Load. It needs
    // no converting, so that status is absent from the list.
    for (int block = 0; block <= 12; ++block)
        expected.push_back("progress " + std::to_string(block) + "/12");
    expected.insert(expected.end(),
                    {"writing off", "hide progress", "status  ", "hide progress",
                     "box Success: The picture your writer showed before 2026-07-04 13:05:09 is "
                     "back on it.",
                     "hide progress",
                     "input on", "ended"});
    EXPECT_EQ(window.events, expected);

    // The put-back kept the Load's picture: it is offered now, and the writer's own picture,
    // which the writer shows again, is not offered at all; Cancel ends at once.
    ASSERT_EQ(kept().size(), 2u);
    window.answers = {QuestionAnswer::Cancel};
    window.events.clear();
    window.ended = false;
    ASSERT_TRUE(session->StartRestore());
    ASSERT_TRUE(window.Pump([&] { return window.ended; }));
    // Seven calls, as in the No run above: one question, at index 3, and no second one after
    // Cancel.
    ASSERT_EQ(window.events.size(), 7u);
    // This backup is not the first one kept from the writer, so the question leaves out the
    // sentence about the maker's picture.
    EXPECT_EQ(window.events[3],
              "ask Put Back Previous Picture [yes/no, No]: Put back the picture your "
              "writer showed before 2026-07-04 13:05:13?\nThe picture it shows now will be "
              "erased; a backup of it is kept.");
    EXPECT_EQ(held(), known);

    // Yes takes the backup just offered, which undoes the earlier put-back: the Load's picture is
    // on the writer again.
    window.answers = {QuestionAnswer::Yes};
    window.ended = false;
    ASSERT_TRUE(session->StartRestore());
    ASSERT_TRUE(window.Pump([&] { return window.ended; }));
    EXPECT_EQ(held(), loaded);
}

// No backup can be made: the window is asked, and No leaves the writer untouched.
TEST_F(LoadSessionTest, ALoadWithoutABackupGoesOnOnlyWhenTheWindowSaysYes) {
    // No folder can be made beneath a plain file, so this fails whatever rights the user running
    // the test has.
    const std::string blocker = folder.File("plain-file");
    ASSERT_TRUE(test::WriteFileText(blocker, "x"));
    LoadSession::System system = TestSystem();
    system.newBackupFolder = [blocker](Clock& clock) {
        return std::make_unique<BackupFolder>(blocker + "/backups", &platform::SaveNewFileWhole,
                                              clock);
    };
    std::vector<std::uint8_t> known = test::ExpectedSplash(test::ReadFileBytes(kPicture), 5);
    writer.PreloadMemory(SimulatedWriter::kDefaultRegion3Address, known);
    const auto session = MakeSession(TestEnvironment(), system);
    window.field = kPicture;
    // The answers are empty, so the question gets No. The job then stops before the erase and
    // shows no box, since the user chose to stop.
    LoadAndWait(*session);
    const auto asked = std::find_if(window.events.begin(), window.events.end(), [](const auto& e) {
        return e.starts_with("ask No Backup [yes/no, No]: No backup could be made of the picture "
                             "your writer shows now (cannot make the folder ");
    });
    ASSERT_NE(asked, window.events.end()) << ::testing::PrintToString(window.events);
    // The reason inside the brackets depends on the folder's path and on the system, so only the
    // text on either side of it is compared.
    EXPECT_TRUE(asked->ends_with("). Load anyway? That picture could not be put back."))
        << *asked;
    EXPECT_TRUE(writer.RequestsWithCode(kCmdErase).empty());
    EXPECT_EQ(writer.ReadMemory(SimulatedWriter::kDefaultRegion3Address, known.size()), known);
    EXPECT_EQ(std::count_if(window.events.begin(), window.events.end(),
                            [](const auto& e) { return e.starts_with("box "); }),
              0);

    window.answers = {QuestionAnswer::Yes};
    window.events.clear();
    LoadAndWait(*session);
    // The count covers both Loads; the refused one sent no erase, so the single one belongs to
    // this Load.
    EXPECT_EQ(writer.RequestsWithCode(kCmdErase).size(), 1u);
}

TEST_F(LoadSessionTest, PutBackNeedsABackupFolder) {
    const auto session = MakeSession(TestEnvironment());
    // The system has no newBackupFolder, so the put-back is refused at once, before any call on
    // the window, and there is nothing to pump.
    EXPECT_FALSE(session->StartRestore());
    EXPECT_TRUE(window.events.empty());
}

TEST_F(LoadSessionTest, EveryFailureShowsItsStatusesAndItsBoxThenTakesInputAgain) {
    struct Case {
        const char* name;
        // Puts the fault in place. It runs after the writer and the field are set back to good
        // values and before the session is made.
        std::function<void(SimulatedWriter&, FakeWindow&)> arrange;
        std::vector<std::string> statuses;
        std::string box;
    };
    const std::string missing = folder.File("missing.jpg");
    const std::string notJpeg = folder.File("text.jpg");
    ASSERT_TRUE(test::WriteFileText(notJpeg, "plain text"));
    const std::string picture = kPicture;
    const Case cases[] = {
        {"no writer", [](SimulatedWriter& w, FakeWindow&) { w.SetPresent(false); }, {},
         "box Error (error icon): Unable to open a connection with your steno machine.\n"
         "Please make sure the writer is turned On and the USB cable is firmly connected"},
        {"refused type", [](SimulatedWriter& w, FakeWindow&) { w.SetType(5); }, {},
         "box Error: Maravel Flux doesn't support loading of splash screen at this time."},
        {"missing file", [&](SimulatedWriter&, FakeWindow& f) { f.field = missing; }, {},
         "box File Error: Unable to open " + missing + "."},
        {"not a JPEG",
         [&](SimulatedWriter&, FakeWindow& f) { f.field = notJpeg; },
         {"Reading Picture...", "Converting Picture...", " "},
         "box Convertion Error: Problem converting image " + notJpeg + "."},
        {"erase fails",
         [](SimulatedWriter& w, FakeWindow&) { w.FailErase(); },
         {"Reading Picture...", "Converting Picture...", "Erasing Old Splash Screen...", " "},
         "box Erase Error: Unable to erase old picture."},
        {"third block fails",
         [](SimulatedWriter& w, FakeWindow&) { w.FailBlockWriteAt(2); },
         {"Reading Picture...", "Converting Picture...", "Erasing Old Splash Screen...",
          "Loading New Splash Screen...", " "},
         "box Programming Error: Unable to load " + picture + " picture."},
    };
    // The cases share one writer and one window, so each starts by undoing the last: a type 5 or a
    // failing erase left in place would decide the next case's outcome.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writer.ClearFaults();
        writer.SetType(19);
        writer.SetPresent(true);
        window.field = kPicture;
        window.events.clear();
        c.arrange(writer, window);
        const auto session = MakeSession(TestEnvironment());
        LoadAndWait(*session);

        std::vector<std::string> statuses;
        std::vector<std::string> boxes;
        for (const std::string& e : window.events) {
            // The word "status" and its blank are seven characters; what is left is the text
            // shown. A cleared line leaves a single blank.
            if (e.starts_with("status "))
                statuses.push_back(e.substr(7));
            if (e.starts_with("box "))
                boxes.push_back(e);
        }
        // The status line ends cleared; the box's first part is the job's own text, and
        // where the job knows why, the reason follows after an empty line.
        EXPECT_EQ(statuses, c.statuses);
        // Asserted because the next lines read the first box.
        ASSERT_EQ(boxes.size(), 1u);
        // Keeps the text before the first empty line. Without one, find gives npos and the whole
        // box is kept; the single line break in the text for a missing writer does not end it.
        EXPECT_EQ(boxes[0].substr(0, boxes[0].find("\n\n")), c.box);
        if (c.name == std::string("missing file")) {
            EXPECT_EQ(boxes[0], c.box + "\n\nThere is no file of that name.");
        }
        // Shutdown is held off around the erase and the writes only, and let go before the
        // box.
        const auto at = [&](const char* what) {
            // Gives the index of the first such event, or the number of events when there is none.
            return std::find(window.events.begin(), window.events.end(), what) -
                   window.events.begin();
        };
        // The erase status shows that the job got as far as changing the writer. That holds for
        // the failing erase and the failing block; in the other four cases writing must not be
        // switched on at all.
        const bool erased = std::count(statuses.begin(), statuses.end(),
                                       "Erasing Old Splash Screen...") == 1;
        EXPECT_EQ(std::count(window.events.begin(), window.events.end(), "writing on"),
                  erased ? 1 : 0);
        EXPECT_EQ(std::count(window.events.begin(), window.events.end(), "writing off"),
                  erased ? 1 : 0);
        if (erased) {
            EXPECT_LT(at("writing off"), at(c.box.c_str()));
        }
        // The end: the progress hidden, the status line cleared if a step shows, input on.
        std::vector<std::string> end{"hide progress", "input on", "ended"};
        // In these two cases the clearing status falls between the last hidden progress and the
        // return of input. In the failing block's case it comes earlier, so the last three calls
        // are the plain ones.
        const bool stoppedAtAStep =
            c.name == std::string("not a JPEG") || c.name == std::string("erase fails");
        if (stoppedAtAStep)
            end.insert(end.begin() + 1, "status  ");
        // The size is compared first, because stepping back from the end of a shorter list would
        // leave its bounds.
        EXPECT_TRUE(window.events.size() >= end.size() &&
                    std::equal(window.events.end() - static_cast<std::ptrdiff_t>(end.size()),
                               window.events.end(), end.begin()));
        EXPECT_FALSE(writer.IsOpen());
        EXPECT_TRUE(LogText().ends_with(" - Exiting\n"));
    }
}

// The window closes at each call of a Load in turn: from inside that call (a box's own
// loop, say), or with the call posted but not yet run. Nothing touches the window after,
// the job runs to its end (link let go, "Exiting" logged), and tasks the window system
// still delivers after the session is gone do nothing.
TEST_F(LoadSessionTest, ClosingTheWindowAtAnyStepEndsTheJobInOrder) {
    const std::size_t calls = WholeLoadEvents(kPicture).size();
    for (const bool insideTheCall : {true, false}) {
        // The last three calls come in one task: closing before it is closing before the
        // first of them.
        const std::size_t last = insideTheCall ? calls - 1 : calls - 3;
        // With 34 calls the indexes run to 33, the call that tells of the end. Closing inside a
        // call tries steps 1 to 33; closing before one tries 1 to 31, where 31 is the hidden
        // progress that opens the last task.
        for (std::size_t step = 1; step <= last; ++step) {
            SCOPED_TRACE(std::string(insideTheCall ? "inside" : "before") + " call " +
                         std::to_string(step));
            window.events.clear();
            window.ended = false;
            auto session = MakeSession(TestEnvironment());
            if (insideTheCall) {
                // Captures session and step by reference, so it must be cleared before the session
                // is reset; otherwise a late call would reach a session that is gone.
                window.onCall = [&](std::size_t index) {
                    if (index == step)
                        session->Close();
                };
                ASSERT_TRUE(session->Start());
                // Stops as soon as the hook has closed the session; tasks queued after that stay
                // unrun until RunWaiting.
                window.Pump([&] { return session->IsClosed(); });
            } else {
                ASSERT_TRUE(session->Start());
                // Run the tasks up to the step's call; its own task then waits unrun.
                window.Pump([&] { return window.events.size() >= step; });
                session->Close();
            }
            // Counted after Close, so an event added by a task that is still queued shows up as a
            // difference below.
            const std::size_t seen = window.events.size();
            window.onCall = nullptr;
            // Nobody pumps the window here, so this also shows that a closed job does not hang on
            // a task that is never run.
            session.reset(); // waits for the job
            window.RunWaiting();

            EXPECT_EQ(window.events.size(), seen);
            // True in one case only: LoadEnded notes its call, the hook closes the session there,
            // and the method then still sets the flag.
            EXPECT_EQ(window.ended, insideTheCall && step == calls - 1);
            EXPECT_FALSE(writer.IsOpen());
            EXPECT_TRUE(LogText().ends_with(" - Exiting\n"));
        }
    }
    // The job read the field's text as it stood when it started, even after the window
    // had gone: every Load loaded the picture.
    EXPECT_EQ(Stored(), kPicture);
}

TEST_F(LoadSessionTest, LoadsAsTheWindowChoseAndTheStoreRemembersTheChoice) {
    // Written before the session is made, because its Fit is compared with them before a Load has
    // run.
    settings.WriteText("Settings", "FitMode", "fill");
    settings.WriteText("Settings", "Background", "#102030");
    const auto session = MakeSession(TestEnvironment());
    // The three bytes stand in the opposite order to the text: #102030 becomes 0x30, 0x20, 0x10.
    // The leading false means a fixed colour; true stands for the stored word "edge".
    const FitChoice stored{FitMode::kFill, {false, 0x30, 0x20, 0x10}};
    EXPECT_EQ(session->Fit(), stored);
    const std::vector<std::uint8_t> jpeg = test::ReadFileBytes(kPicture);
    LoadAndWait(*session);
    // Compares all 768,128 bytes in the writer with a splash made from the same choice, so the
    // choice must have reached the conversion and not just the settings.
    EXPECT_TRUE(writer.ReadMemory(0x00400000, 768128) ==
                test::ExpectedSplash(jpeg, kPixelFormat16Bit, stored));

    const FitChoice edge{FitMode::kFit, {true, 0, 0, 0}, DitherMode::kDiffuse};
    session->ChooseFit(edge);
    EXPECT_EQ(session->Fit(), edge);
    {
        const std::lock_guard<std::mutex> lock(settingsMutex);
        // Read before the next Load, so it is ChooseFit itself that must have stored the choice,
        // and not the job that follows.
        EXPECT_EQ(settings.ReadText("Settings", "FitMode"), "fit");
        EXPECT_EQ(settings.ReadText("Settings", "Background"), "edge");
        EXPECT_EQ(settings.ReadText("Settings", "Dither"), "diffuse");
        EXPECT_EQ(settings.ReadFitChoice(), edge);
    }
    LoadAndWait(*session);
    EXPECT_TRUE(writer.ReadMemory(0x00400000, 768128) ==
                test::ExpectedSplash(jpeg, kPixelFormat16Bit, edge));
    // A new session starts with the remembered choice.
    session->Close();
    // The new session shares nothing with the closed one but the settings store, so the choice can
    // only have come from there.
    EXPECT_EQ(MakeSession(TestEnvironment())->Fit(), edge);
}

TEST_F(LoadSessionTest, KnowsTheIdentifiedWritersPixelFormatAfterALoad) {
    const auto session = MakeSession(TestEnvironment());
    // The format is learned when a job identifies the writer, so a session that has run none has
    // no value to give.
    EXPECT_EQ(session->WriterPixelFormat(), std::nullopt);
    writer.SetType(16); // 18-bit pixels
    LoadAndWait(*session);
    EXPECT_EQ(session->WriterPixelFormat(), 3u);
    writer.SetType(5); // takes no picture: the last one found stays
    LoadAndWait(*session);
    EXPECT_EQ(session->WriterPixelFormat(), 3u);
    writer.SetType(19); // 16-bit pixels
    LoadAndWait(*session);
    // A writer that does take a picture replaces the remembered format: 3 from type 16 gives way
    // to 5 from type 19.
    EXPECT_EQ(session->WriterPixelFormat(), 5u);
}

TEST_F(LoadSessionTest, NoSecondJobWhileOneRunsAndNoneAfterClosing) {
    const auto session = MakeSession(TestEnvironment());
    ASSERT_TRUE(session->Start());
    EXPECT_TRUE(session->IsRunning());
    // Nothing has been pumped since the first Start, so the window has not yet been told of an end
    // and the second Start meets a running job.
    EXPECT_FALSE(session->Start());
    ASSERT_TRUE(window.Pump([&] { return window.ended; }));
    EXPECT_EQ(writer.OpenCount(), 1);
    session->Close();
    EXPECT_FALSE(session->Start());
    // Still one opening in all: neither the Start during the Load nor the one after Close reached
    // the writer.
    EXPECT_EQ(writer.OpenCount(), 1);
}

TEST_F(LoadSessionTest, ALoadOnASimulatedWriterSaysSoInTheLog) {
    LoadSession::Environment environment = TestEnvironment();
    // The Load still runs over the fixture's transport; the setting is checked here by the wording
    // it gives the log.
    environment.simulatedWriter = 19;
    const auto session = MakeSession(std::move(environment));
    LoadAndWait(*session);
    const std::string log = LogText();
    // A Load without this setting has nothing between the dash and the colon of the same line.
    EXPECT_EQ(log.rfind("July 04, 2026  13:05:09 - simulated writer, type 19: Version: 2.00\n", 0),
              0u)
        << log;
}

TEST_F(LoadSessionTest, TheJobTakesTheFieldsTextAsAFileName) {
    LoadSession::Environment environment = TestEnvironment();
    environment.homeFolder = folder.Path().string();
    ASSERT_TRUE(test::WriteFileText(folder.Path() / "x.jpg", test::ReadFileText(kPicture)));
    // Goes through each step of the clean-up: the line end and the outer blanks go, then the pair
    // of quotes, and the leading ~ becomes the home folder, which leaves the path of x.jpg in the
    // test's folder.
    window.field = "  \"~/x.jpg\"\n";
    const auto session = MakeSession(std::move(environment));
    LoadAndWait(*session);
    const std::string loaded = folder.Path().string() + "/x.jpg";
    // A Load ends with the box, hidden progress, input on and the end, so the box is the fourth
    // event from the back.
    EXPECT_EQ(window.events[window.events.size() - 4],
              "box Success: Picture " + loaded + " has been loaded.");
    // The settings get the cleaned-up path and not the text as it was typed.
    EXPECT_EQ(Stored(), loaded);
}

TEST(PictureNameFromFieldTest, QuotesLineEndsAndTheHomeFolder) {
    struct Case {
        const char* field;
        const char* home;
        const char* name;
    };
    // Outer blanks are dropped only when a matching pair of quotes lies inside them, so the
    // unquoted name keeps its own. A lone quote or two unlike ones stay part of the name. The ~ is
    // replaced only when it stands alone or before a slash at the start, and only if a home folder
    // is known: ~other/x.jpg and a~/x.jpg stay as typed.
    const Case cases[] = {
        {"/pics/a.jpg", "/home/u", "/pics/a.jpg"},
        {"\"C:\\Pics\\flower.jpg\"", "", "C:\\Pics\\flower.jpg"},
        {"  'a b.jpg'  ", "", "a b.jpg"},
        {"\"/pics/a.jpg\"\r\n", "", "/pics/a.jpg"},
        {"/pics/a.jpg\n", "", "/pics/a.jpg"},
        {" a.jpg ", "", " a.jpg "},           // blanks may belong to the name
        {"\"a.jpg", "", "\"a.jpg"},           // one quote is part of the name
        {"\"a.jpg'", "", "\"a.jpg'"},
        {"\"\"", "", ""},
        {"\"", "", "\""},
        {"~/Pictures/x.jpg", "/home/u", "/home/u/Pictures/x.jpg"},
        {"\"~/x.jpg\"", "/home/u", "/home/u/x.jpg"},
        {"~", "/home/u", "/home/u"},
        {"~/x.jpg", "", "~/x.jpg"}, // no home folder: as typed
        {"~other/x.jpg", "/home/u", "~other/x.jpg"},
        {"a~/x.jpg", "/home/u", "a~/x.jpg"},
        {"", "/home/u", ""},
    };
    // Expected and not asserted, so one wrong row does not hide the rows after it.
    for (const Case& c : cases)
        EXPECT_EQ(PictureNameFromField(c.field, c.home), c.name) << c.field;
}

} // namespace
} // namespace glintwell
