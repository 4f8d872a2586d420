#pragma once

// One window's Load jobs: runs each on a worker thread of its own while the window keeps
// painting, carries every call of the job on the window (status, boxes, the file name,
// progress) over to the window's thread and waits for it there, keeps the window from
// taking input while the job runs, and ends in order when the window goes during a job.
// Knows no window system: a window hands in "run this on my thread" and its widgets.
//
// How no call outlives the window. Each call of the job is a record owned jointly (shared
// pointers) by the job's thread and by the task posted to the window; nothing posted ever
// points into the job's stack. The window-side task looks at the session's closed flag on
// the window's thread before it touches the window, and Close() sets that flag on the same
// thread; the job's thread posts only while holding the lock under which Close() sets it,
// so nothing is posted after Close() has returned. The destructor closes and then waits for
// the job, which from then on gets every call answered without the window.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ActivityLog.h"
#include "BackupFolder.h"
#include "BufferAllocator.h"
#include "Clock.h"
#include "FitChoice.h"
#include "LoadSessionWindow.h"
#include "LoadUserInterface.h"
#include "LogFile.h"
#include "NoWriterBackend.h"
#include "PictureFile.h"
#include "RecordingBackend.h"
#include "SettingsStore.h"
#include "StopRequest.h"
#include "UsbTransport.h"
#include "WireRecording.h"

namespace glintwell {

class LoadSession final : private LoadUserInterface {
public:
    // Runs a task on the window's thread, later (never before Post returns); may be called
    // from any thread. Tasks run in the order they were posted.
    using Post = std::function<void(std::function<void()>)>;

    // Where the session keeps its things. Empty parts take the system's (System below).
    struct Environment {
        Clock* clock = nullptr; // the clock the link waits on; default Clock::System()
        // The writer link, which belongs to the caller and outlives the session; none: no
        // writer is ever found.
        UsbTransport* transport = nullptr;
        // Opens the settings store; called on whichever thread uses the store.
        std::function<std::unique_ptr<SettingsStore>()> openSettings;
        // The folder of the activity log instead of the Documents folder.
        std::optional<std::string> logFolder;
        // The job talks to a simulated writer of this type: the window's title and every
        // Load's log header say so.
        std::optional<std::uint32_t> simulatedWriter;
        // What a leading "~/" in the file-name field stands for; empty: nothing.
        std::string homeFolder;
    };

    // What the operating system gives the job; each window fills it from the platform.
    struct System {
        std::function<std::unique_ptr<LogFile>()> newLogFile;
        ActivityLog::FolderLookup documentsFolder;
        std::string versionText;
        std::function<std::unique_ptr<SettingsStore>()> openUserSettings;
        std::function<std::unique_ptr<PictureFile>()> newPictureFile;
        // Where the job's large buffers come from; null: the job's own default.
        BufferAllocator* allocator = nullptr;
        // The folder of the backups a Load keeps of the picture it replaces, which a
        // restore puts back; none: no backups and no restore.
        std::function<std::unique_ptr<BackupFolder>(Clock&)> newBackupFolder;
        // Each job's exchange with the writer is recorded when `keepRecording` is given:
        // the recording begins with `recordingHeader` for the job ("load" or "restore"),
        // picture data in it is kept as its length and `sha256`, and the finished recording
        // goes to `keepRecording`.
        std::function<RecordingHeader(const std::string& job)> recordingHeader;
        Sha256Hex sha256;
        std::function<void(const std::string& job, const std::string& text)> keepRecording;
    };

    // Made, used and destroyed on the window's thread. `window` outlives the session.
    LoadSession(LoadSessionWindow& window, Post post, Environment environment, System system);
    // Closes (if not yet) and waits for a running job to end.
    ~LoadSession() override;
    LoadSession(const LoadSession&) = delete;
    LoadSession& operator=(const LoadSession&) = delete;

    // Starts a Load job unless one runs or the window has closed; false when none started.
    bool Start();
    // Starts putting back a backup for the connected writer's type, with the Load's
    // statuses, progress and boxes: the window chooses among the backups that can be put
    // back, newest first, the one on the writer marked (LoadSessionWindow::ChooseBackup);
    // false when none started.
    bool StartRestore();
    // From Start until the window has been told that the job ended.
    bool IsRunning() const { return worker_.joinable(); }

    // The program is being ended: a running job stops before the erase, or, once the erase
    // has begun, writes the whole picture and then ends. Any thread.
    void EndJob();

    // The window goes: from now on nothing touches it; a running job runs on, its calls
    // answered at once (no box; the file name as the field held it when the job started,
    // since the field takes no input meanwhile), until the destructor waits for it.
    void Close();
    bool IsClosed() const;

    // The pixel format in which the writer identified by the last Load that found one
    // taking a splash picture takes it; nothing before.
    std::optional<std::uint32_t> WriterPixelFormat() const;

    // The settings store as the environment says (the window's remembered file name).
    std::unique_ptr<SettingsStore> OpenSettings() const;

    // How pictures are laid on the screen, for the preview and every Load the session
    // starts: as the settings store said when the session was made, until the window's
    // choice replaces it, which the store then keeps ("FitMode", "Background"). On the
    // window's thread.
    const FitChoice& Fit() const { return fit_; }
    void ChooseFit(const FitChoice& choice);
    const Environment& Env() const { return environment_; }
    // The file name the job would load for `fieldText` (see PictureNameFromField).
    std::string PictureName(const std::string& fieldText) const;

    // A failure's box text: `text` as its first line, then an empty line and `reason` as a
    // sentence of its own (first letter capital, a full stop at the end).
    static std::string FailureText(const std::string& text, const std::string& reason);

    // The header line's title field of a Load on a simulated writer of `type`.
    static std::string SimulatedLogTitle(std::uint32_t type);

    // The question that offers `choice` for putting back; `older`: how many older ones the
    // user can still be offered (No offers the next).
    static std::string PutBackQuestion(const BackupChoice& choice, std::size_t older);
    // The question asked when no backup could be made (`why`) before a Load or restore.
    static std::string NoBackupQuestion(const std::string& why, bool restore);

private:
    struct Shared;
    struct Call;

    bool StartJob(bool restore);
    void RunJob();
    void RunRestore();
    void OnJobEnded();
    // Runs `work` on the window's thread and waits for it; false when the window had gone.
    bool CallOnWindowThread(std::function<void(LoadSessionWindow&)> work);
    // The transport the jobs talk through: the environment's, or the recorder in front of
    // its writer when jobs are recorded.
    UsbTransport& JobTransport() { return recordedTransport_ ? *recordedTransport_ : transport_; }
    // On the job's thread: begins recording the job, and ends and keeps its recording.
    void BeginRecording(const std::string& job);
    // The picture a Load sends, into its recording by length and SHA-256 (worker thread).
    void RecordPicture(const std::string& path);
    void KeepRecording(const std::string& job);

    // The job's view of the window, called on the job's thread.
    void SetStatusText(const std::string& text) override;
    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override;
    void ShowFailure(const std::string& text, const std::string& reason, const std::string& caption,
                     MessageIcon icon) override;
    std::string ReadFileName() override;
    void ReportProgress(std::uint32_t blocksWritten, std::uint32_t blocksTotal) override;
    std::optional<std::size_t> ChooseBackup(const std::vector<BackupChoice>& choices) override;
    bool GoOnWithoutBackup(const std::string& why) override;
    // Names the writers found and asks for each in turn whether to use it (Yes), the next
    // one (No) or none (Cancel); none when the window has gone.
    std::optional<std::size_t> ChooseWriter(const std::vector<WriterChoice>& choices) override;
    // Asks the window; No when it has gone.
    QuestionAnswer Ask(const std::string& text, const std::string& caption, bool withCancel,
                       QuestionAnswer defaultAnswer);
    void WritingPicture(bool writing) override;

    LoadSessionWindow& window_;
    Post post_;
    Environment environment_;
    System system_;
    Clock& clock_;
    NoWriterBackend noWriter_;
    UsbTransport noTransport_{noWriter_};
    UsbTransport& transport_;
    std::unique_ptr<RecordingBackend> recorder_;      // used only by the job's thread
    std::unique_ptr<UsbTransport> recordedTransport_; // over recorder_
    std::unique_ptr<LogFile> logFile_;
    ActivityLog log_;
    std::thread::id windowThread_;
    std::shared_ptr<Shared> shared_;
    std::string fieldAtStart_;      // written before the job's thread starts, read only by it
    FitChoice fit_;                 // the window's; the job's copy is taken at its start
    FitChoice fitAtStart_;          // written before the job's thread starts, read only by it
    bool restoring_ = false;        // the same
    std::string statusShown_ = " "; // the status line as the job left it; window's thread only
    std::optional<std::uint32_t> writerPixelFormat_; // under Shared::mutex
    StopRequest stop_; // the running job's; cleared as each job starts
    std::thread worker_;
};

} // namespace glintwell
