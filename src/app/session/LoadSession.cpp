/*
 * Runs a load or a restore as one job on a worker thread. StartJob takes what the job needs from
 * the window, RunJob or RunRestore builds the workflow and hands it this session as its user
 * interface, and a last posted task, OnJobEnded, joins the thread and gives the window its input
 * back. In between, the workflow's statuses, boxes and questions pass through CallOnWindowThread,
 * which posts them and blocks until they are done or the session is closed. With a recorder, the
 * job talks to the writer through it, between BeginRecording and KeepRecording.
 */
#include "LoadSession.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "LoadSessionFileName.h"
#include "LoadWorkflow.h"
#include "RecordedJob.h"
#include "RestoreWorkflow.h"
#include "WholeFile.h"

namespace glintwell {
namespace {

// The returned lookup holds its own copy of the folder, so it does not depend on `folder` living
// on.
ActivityLog::FolderLookup LogFolder(const std::optional<std::string>& folder,
                                    ActivityLog::FolderLookup documents) {
    if (folder)
        return [folder = *folder] { return folder; };
    return documents;
}

} // namespace

// What the job's thread and the tasks posted to the window share with the session.
struct LoadSession::Shared {
    // Guards `closed`, Call::done and the session's writerPixelFormat_, and is also held while the
    // job's thread posts.
    std::mutex mutex;
    // Notified both when a call is done and by Close(), so a waiting job wakes for either.
    std::condition_variable callDone;
    bool closed = false; // set on the window's thread, under `mutex`
};

// One call of the job on the window: what to do, and whether it has been done.
struct LoadSession::Call {
    std::function<void(LoadSessionWindow&)> work;
    bool done = false; // under Shared::mutex
};

// Members are initialized in the order the header declares them: clock_, transport_ and log_ read
// environment_, system_ and logFile_, so those must stay declared before them. The constructing
// thread is remembered as the window's.
LoadSession::LoadSession(LoadSessionWindow& window, Post post, Environment environment,
                         System system)
    : window_(window), post_(std::move(post)), environment_(std::move(environment)),
      system_(std::move(system)),
      clock_(environment_.clock != nullptr ? *environment_.clock : Clock::System()),
      transport_(environment_.transport != nullptr ? *environment_.transport : noTransport_),
      logFile_(system_.newLogFile()),
      log_(*logFile_, clock_, LogFolder(environment_.logFolder, system_.documentsFolder),
           system_.versionText),
      windowThread_(std::this_thread::get_id()), shared_(std::make_shared<Shared>()) {
    if (environment_.simulatedWriter)
        log_.SetTitle(SimulatedLogTitle(*environment_.simulatedWriter));
    if (const std::unique_ptr<SettingsStore> settings = OpenSettings())
        fit_ = settings->ReadFitChoice();
    // Recording needs all three functions; without one of them recorder_ stays null and
    // JobTransport() is the plain transport.
    if (system_.keepRecording && system_.recordingHeader && system_.sha256) {
        recorder_ = std::make_unique<RecordingBackend>(transport_.Backend(), Clock::System(),
                                                       system_.sha256);
        recordedTransport_ = std::make_unique<UsbTransport>(*recorder_);
    }
}

LoadSession::~LoadSession() {
    // Must come before the join: a job waiting in CallOnWindowThread needs this thread to run its
    // task, and this thread would be stuck in join. Closing wakes it instead.
    Close();
    if (worker_.joinable())
        worker_.join();
}

std::string LoadSession::SimulatedLogTitle(std::uint32_t type) {
    return ActivityLog::SimulatedWriterTitle(type);
}

std::unique_ptr<SettingsStore> LoadSession::OpenSettings() const {
    if (environment_.openSettings)
        return environment_.openSettings();
    return system_.openUserSettings();
}

void LoadSession::ChooseFit(const FitChoice& choice) {
    // Counts from the next job on; a running one keeps fitAtStart_. Without a store the choice
    // still holds for this session.
    fit_ = choice;
    if (const std::unique_ptr<SettingsStore> settings = OpenSettings())
        settings->WriteFitChoice(choice);
}

std::string LoadSession::PictureName(const std::string& fieldText) const {
    return PictureNameFromField(fieldText, environment_.homeFolder);
}

// With the text "Load failed." and the reason "disk full" the box reads "Load failed.", an empty
// line, "Disk full."; an empty reason leaves the text alone. Only a to z is capitalized, so a
// first byte outside ASCII is not altered.
std::string LoadSession::FailureText(const std::string& text, const std::string& reason) {
    if (reason.empty())
        return text;
    std::string sentence = reason;
    if (sentence.front() >= 'a' && sentence.front() <= 'z')
        sentence.front() = static_cast<char>(sentence.front() - 'a' + 'A');
    if (sentence.back() != '.' && sentence.back() != '!' && sentence.back() != '?')
        sentence += '.';
    return text + "\n\n" + sentence;
}

void LoadSession::EndJob() {
    stop_.RequestEnd();
}

void LoadSession::Close() {
    {
        // The flag changes under the mutex so that a job between testing it and falling asleep
        // cannot miss the wake-up below.
        const std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->closed = true;
    }
    shared_->callDone.notify_all();
}

std::optional<std::uint32_t> LoadSession::WriterPixelFormat() const {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    return writerPixelFormat_;
}

bool LoadSession::IsClosed() const {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->closed;
}

bool LoadSession::Start() {
    return StartJob(false);
}

bool LoadSession::StartRestore() {
    // RunRestore calls this function without testing it, so a restore must be refused here.
    if (!system_.newBackupFolder)
        return false;
    return StartJob(true);
}

bool LoadSession::StartJob(bool restore) {
    // IsRunning() stays true until OnJobEnded has joined the last thread; assigning to a worker_
    // that is still joinable would end the program.
    if (IsRunning() || IsClosed())
        return false;
    // Input goes off before the field is read, so the text kept here stays what the field holds
    // during the job. These members are set before the thread is made, which lets it read them
    // without a lock.
    window_.SetInputEnabled(false);
    fieldAtStart_ = window_.FileNameText();
    fitAtStart_ = fit_;
    restoring_ = restore;
    // A stop asked of an earlier job must not end this one.
    stop_.Clear();
    worker_ = std::thread([this] {
        if (restoring_)
            RunRestore();
        else
            RunJob();
        // Held from the test through the post, so Close() cannot slip in between. If the session
        // is closed already, the destructor does the joining.
        const std::lock_guard<std::mutex> lock(shared_->mutex);
        if (shared_->closed)
            return;
        // The task may run after the session is destroyed, so it reads the flag through its own
        // `shared` and not through `this`.
        post_([this, shared = shared_] {
            {
                const std::lock_guard<std::mutex> check(shared->mutex);
                if (shared->closed)
                    return; // the session may be gone: nothing of it is touched
            }
            OnJobEnded();
        });
    });
    return true;
}

void LoadSession::RunJob() {
    // The job's own store, made and used on this thread only.
    const std::unique_ptr<SettingsStore> settings = OpenSettings();
    const std::unique_ptr<PictureFile> picture = system_.newPictureFile();
    // Without a backup folder function the workflow is handed a null folder.
    const std::unique_ptr<BackupFolder> backups =
        system_.newBackupFolder ? system_.newBackupFolder(clock_) : nullptr;
    BeginRecording("load");
    // The layout goes into the header of a recording already begun, hence after BeginRecording.
    if (recorder_ && recorder_->Recording())
        RecordLayout(recorder_->Header(), fitAtStart_);
    LoadWorkflow workflow(log_, *settings, *picture, JobTransport(), clock_);
    if (system_.allocator)
        workflow.SetAllocator(*system_.allocator);
    workflow.SetBackupFolder(backups.get());
    // What the preview showed is what is loaded.
    workflow.SetFitChoice(fitAtStart_);
    workflow.SetStopRequest(&stop_);
    workflow.Run(*this);
    KeepRecording("load");
    // A load that learned no format leaves the value of an earlier one in place.
    if (workflow.WriterPixelFormat()) {
        const std::lock_guard<std::mutex> lock(shared_->mutex);
        writerPixelFormat_ = workflow.WriterPixelFormat();
    }
}

void LoadSession::RunRestore() {
    const std::unique_ptr<PictureFile> file = system_.newPictureFile();
    const std::unique_ptr<BackupFolder> backups = system_.newBackupFolder(clock_);
    BeginRecording("restore");
    RestoreWorkflow workflow(log_, *backups, *file, JobTransport(), clock_);
    workflow.SetStopRequest(&stop_);
    workflow.Run(*this);
    KeepRecording("restore");
}

void LoadSession::BeginRecording(const std::string& job) {
    if (!recorder_)
        return;
    RecordingHeader header = system_.recordingHeader(job);
    // Empty when the environment names no simulated writer.
    header.simulated = environment_.simulatedWriter;
    recorder_->Begin(std::move(header));
}

void LoadSession::KeepRecording(const std::string& job) {
    if (!recorder_ || !recorder_->Recording())
        return;
    recordedTransport_->MyWinUsb_Close(); // the recording ends with the close
    system_.keepRecording(job, recorder_->Finish());
}

void LoadSession::OnJobEnded() {
    // The job's thread has only its last steps left, so this wait is short. It also makes
    // IsRunning() false, so LoadEnded() below can already start another job.
    if (worker_.joinable())
        worker_.join();
    // The window may close from inside any of its calls. The status line ends empty: the
    // boxes have said how the job ended, and no step of it stays under a later name.
    window_.HideProgress();
    if (statusShown_ != " ")
        window_.ShowStatusText(" ");
    statusShown_ = " ";
    if (!IsClosed())
        window_.SetInputEnabled(true);
    if (!IsClosed())
        window_.LoadEnded();
}

bool LoadSession::CallOnWindowThread(std::function<void(LoadSessionWindow&)> work) {
    // Already on the window's thread, the work runs directly: waiting here for a posted task would
    // block the thread that has to run it.
    if (std::this_thread::get_id() == windowThread_) {
        if (IsClosed())
            return false;
        work(window_);
        return true;
    }
    auto call = std::make_shared<Call>();
    call->work = std::move(work);
    // Kept until the wait below releases it, so the task cannot pass its own check before this
    // thread is waiting.
    std::unique_lock<std::mutex> lock(shared_->mutex);
    if (shared_->closed)
        return false;
    post_([call, shared = shared_, window = &window_] {
        {
            const std::lock_guard<std::mutex> check(shared->mutex);
            if (shared->closed)
                return;
        }
        // Runs without the mutex: a box may stay open for long, and Close() called from inside it
        // takes the same mutex.
        call->work(*window);
        {
            const std::lock_guard<std::mutex> done(shared->mutex);
            call->done = true;
        }
        shared->callDone.notify_all();
    });
    // Closing ends the wait even while the work is still running. Work must therefore own what it
    // reads and writes, by copy or shared pointer, and not refer to the caller's stack.
    shared_->callDone.wait(lock, [&] { return call->done || shared_->closed; });
    return call->done;
}

void LoadSession::SetStatusText(const std::string& text) {
    CallOnWindowThread([this, text](LoadSessionWindow& window) {
        window.HideProgress();
        window.ShowStatusText(text);
        // OnJobEnded compares this with the blank text to see whether the line needs clearing.
        statusShown_ = text;
    });
}

void LoadSession::ShowMessage(const std::string& text, const std::string& caption,
                              MessageIcon icon) {
    CallOnWindowThread([text, caption, icon](LoadSessionWindow& window) {
        window.HideProgress();
        window.ShowMessageBox(text, caption, icon);
    });
}

void LoadSession::ShowFailure(const std::string& text, const std::string& reason,
                              const std::string& caption, MessageIcon icon) {
    ShowMessage(FailureText(text, reason), caption, icon);
}

std::string LoadSession::ReadFileName() {
    if (restoring_)
        return {}; // the newest backup for the writer's type

    auto field = std::make_shared<std::string>();
    // With the window gone, the text taken at the start stands in for the field.
    if (!CallOnWindowThread([field](LoadSessionWindow& window) { *field = window.FileNameText(); }))
        *field = fieldAtStart_;
    const std::string name = PictureName(*field);
    RecordPicture(name);
    return name;
}

void LoadSession::RecordPicture(const std::string& path) {
    if (!recorder_ || !recorder_->Recording() || path.empty())
        return;
    // The picture by its length and SHA-256 only; one that cannot be read goes unnamed (the
    // job says why).
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return;
    // Reached only once the whole file has been read, so a failed read sets neither length nor
    // hash.
    recorder_->Header().pictureLength = bytes.size();
    recorder_->Header().pictureSha256 =
        system_.sha256(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string LoadSession::PutBackQuestion(const BackupChoice& choice, std::size_t older) {
    std::string text = "Put back the picture your writer showed before " + choice.dateText + "?";
    if (choice.first)
        text += "\nIt is the first picture kept from this writer, most likely its maker's.";
    text += "\nThe picture it shows now will be erased; a backup of it is kept.";
    // With 2 older ones the text says "(2 more)". With none, Cancel is not mentioned, as
    // AskForBackupInTurn then shows a box without it.
    if (older > 0)
        text += "\n\nNo offers an older picture (" + std::to_string(older) +
                " more). Cancel puts nothing back.";
    return text;
}

std::string LoadSession::NoBackupQuestion(const std::string& why, bool restore) {
    return "No backup could be made of the picture your writer shows now (" + why + "). " +
           (restore ? "Put back anyway?" : "Load anyway?") + " That picture could not be put back.";
}

QuestionAnswer LoadSession::Ask(const std::string& text, const std::string& caption,
                                bool withCancel, QuestionAnswer defaultAnswer) {
    // Shared with the task, which may still write the answer after this call has given up waiting.
    auto answer = std::make_shared<QuestionAnswer>(QuestionAnswer::No);
    const bool asked = CallOnWindowThread([=](LoadSessionWindow& window) {
        window.HideProgress();
        *answer = window.AskQuestion(text, caption, withCancel, defaultAnswer);
    });
    // For a window that has gone, Cancel makes ChooseWriter stop at once, where No would move it
    // on to the next writer.
    return asked ? *answer : (withCancel ? QuestionAnswer::Cancel : QuestionAnswer::No);
}

std::optional<std::size_t> LoadSessionWindow::ChooseBackup(const std::vector<BackupChoice>& choices) {
    return AskForBackupInTurn(*this, choices);
}

std::optional<std::size_t> AskForBackupInTurn(LoadSessionWindow& window,
                                              const std::vector<BackupChoice>& choices) {
    // Newest first; No moves on to the next older one, up to the oldest kept.
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // Skipped but still counted in the index: of three backups with the first on the writer,
        // Yes to the first question returns 1.
        if (choices[i].onWriter)
            continue;
        // Counts only backups that will still be offered. In that example it is 1 for the first
        // question, which has a Cancel button, and 0 for the second, which has just Yes and No.
        std::size_t older = 0;
        for (std::size_t j = i + 1; j < choices.size(); ++j)
            older += choices[j].onWriter ? 0 : 1;
        const QuestionAnswer answer = window.AskQuestion(
            LoadSession::PutBackQuestion(choices[i], older), "Put Back Previous Picture",
            older > 0, older > 0 ? QuestionAnswer::Cancel : QuestionAnswer::No);
        if (answer == QuestionAnswer::Yes)
            return i;
        if (answer == QuestionAnswer::Cancel)
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::size_t> LoadSession::ChooseBackup(const std::vector<BackupChoice>& choices) {
    // The window's call may outlast this one (the window closing under its chooser): it
    // holds its own copies.
    auto chosen = std::make_shared<std::optional<std::size_t>>();
    auto offered = std::make_shared<const std::vector<BackupChoice>>(choices);
    CallOnWindowThread([chosen, offered](LoadSessionWindow& window) {
        window.HideProgress();
        *chosen = window.ChooseBackup(*offered);
    });
    return *chosen;
}

std::optional<std::size_t> LoadSession::ChooseWriter(const std::vector<WriterChoice>& choices) {
    const auto name = [](const WriterChoice& choice) {
        return choice.model + " (type " + std::to_string(choice.type) + ") at " + choice.location;
    };
    // The full list is repeated in each question, so the user sees which writers are still to
    // come.
    std::string found = "More than one writer is connected:\n";
    for (const WriterChoice& choice : choices)
        found += "  " + name(choice) + "\n";
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // The last writer has no next one, so its box drops the hint and Cancel, and No ends the
        // search with nothing chosen.
        const bool last = i + 1 == choices.size();
        const QuestionAnswer answer =
            Ask(found + "\n" + (restoring_ ? "Put the picture back on the " : "Load onto the ") +
                    name(choices[i]) + "?" +
                    (last ? "" : " (No asks about the next one.)"),
                "Choose Writer", !last, last ? QuestionAnswer::No : QuestionAnswer::Cancel);
        if (answer == QuestionAnswer::Yes)
            return i;
        if (answer == QuestionAnswer::Cancel)
            return std::nullopt;
    }
    return std::nullopt;
}

bool LoadSession::GoOnWithoutBackup(const std::string& why) {
    // A window that has gone counts as No, so the job does not go on without a backup unasked.
    return Ask(NoBackupQuestion(why, restoring_), "No Backup", false, QuestionAnswer::No) ==
           QuestionAnswer::Yes;
}

void LoadSession::ReportProgress(std::uint32_t blocksWritten, std::uint32_t blocksTotal) {
    // The window is promised a total that is never 0.
    if (blocksTotal == 0)
        return;
    CallOnWindowThread([blocksWritten, blocksTotal](LoadSessionWindow& window) {
        // Capped at the total: 130 of 128 blocks is shown as 128 of 128.
        window.ShowProgress(std::min(blocksWritten, blocksTotal), blocksTotal);
    });
}

void LoadSession::WritingPicture(bool writing) {
    CallOnWindowThread([writing](LoadSessionWindow& window) { window.SetWritingPicture(writing); });
}

} // namespace glintwell
