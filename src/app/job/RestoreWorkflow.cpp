#include "RestoreWorkflow.h"

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "BackupFolder.h"
#include "PictureReader.h"
#include "PutBackChoices.h"
#include "SplashImageReader.h"
#include "Utf8Path.h"
#include "WriterModels.h"

namespace glintwell {

RestoreWorkflow::RestoreWorkflow(ActivityLog& log, BackupFolder& backups, PictureFile& file,
                                 UsbTransport& transport, Clock& clock)
    : log_(log), backups_(backups), file_(file), transport_(transport), clock_(clock),
      allocator_(&BufferAllocator::Default()) {}

namespace {

constexpr char kRestoreCaption[] = "Restore Error";

// True when `a` and `b` name the same file (which may be gone).
bool SamePath(const std::string& a, const std::string& b) {
    if (a == b)
        return true;
    try {
        return std::filesystem::absolute(PathFromUtf8(a)).lexically_normal() ==
               std::filesystem::absolute(PathFromUtf8(b)).lexically_normal();
    } catch (const std::exception&) {
        return false;
    }
}

// One run of the restore: everything it owns, released when it ends.
class RestoreCommand {
public:
    RestoreCommand(ActivityLog& log, BackupFolder& backups, PictureFile& file,
                   UsbTransport& transport, Clock& clock, BufferAllocator& allocator,
                   LoadUserInterface& ui, const StopRequest* stop, bool keepBackup)
        : backups_(backups), file_(file), allocator_(allocator), ui_(ui),
          steps_(log, ui, transport, clock, stop), keepBackup_(keepBackup) {}

    LoadOutcome Run(const WrittenCheck& check) {
        if (!steps_.Connect())
            return steps_.Finish();
        // The picture about to be replaced is kept like a Load's, so that a restore can be
        // taken back in turn.
        if (steps_.DecideTarget() && ReadBackup() && !steps_.StoppedBeforeErase() &&
            (!keepBackup_ || KeepBackup()) && !steps_.StoppedBeforeErase() &&
            steps_.Erase(steps_.TargetImageLength()))
            steps_.WriteBlocks(BackupBytes(bytes_.Bytes(), steps_.TargetImageLength()), path_,
                               check, DoneText());
        bytes_ = PictureBytes();
        const LoadOutcome outcome = steps_.Finish();
        return outcome_ ? *outcome_ : outcome;
    }

    const std::string& Path() const { return path_; }
    const BackupReport& Backup() const { return backup_; }

private:
    // The picture about to be replaced, kept like a Load's. When a backup already held it
    // and became the newest under another name, that may be the very backup being put back:
    // it is then named by its new name.
    bool KeepBackup() {
        if (!steps_.KeepBackup(backups_, steps_.TargetImageLength(), backup_, path_))
            return false;
        if (!backup_.moved.empty() && SamePath(backup_.moved, path_))
            path_ = backup_.path;
        return true;
    }

    // A backup holds the splash image alone, or with the rest of the image's erase span.
    bool UsableLength(std::uint64_t length) const {
        return BackupImageLength(steps_.Target().pixelFormat, length) != 0;
    }

    bool ReadBackup() {
        const std::uint32_t type = steps_.Link().WriterType();
        path_ = ui_.ReadFileName();
        chosen_ = path_.empty();
        if (chosen_) {
            if (!ChooseBackup(type))
                return false;
        } else {
            // A file of the wrong size is refused before it is read, however large it is.
            std::uint64_t length = 0;
            const bool measured = file_.Open(path_) && file_.Length(length);
            file_.Close();
            if (measured && !UsableLength(length))
                return RefuseSize(length);
            if (!Confirmed())
                return false;
        }
        switch (ReadPictureFile(file_, path_, allocator_, bytes_,
                                [this] { ui_.SetStatusText("Reading Picture..."); })) {
        case PictureReadResult::Read:
            break;
        case PictureReadResult::NotOpened:
            return steps_.Fail(LoadOutcome::FileNotOpened,
                               "Unable to open " + ui_.FileNameInText(path_) + ".", "File Error",
                               file_.OpenFailure());
        case PictureReadResult::NoMemory:
            return steps_.Fail(LoadOutcome::NoMemoryForFile,
                               "Not enough memory to load " + ui_.FileNameInText(path_) + ".",
                               "Memory Error");
        case PictureReadResult::ReadFailed:
            return steps_.Fail(LoadOutcome::ReadFailed,
                               "Unable to read all of " + ui_.FileNameInText(path_) + ".",
                               "Read Error");
        }
        return Check();
    }

    // Without a file: the user picks one of the type's backups that can be put back, newest
    // first (an erased area, or a file of another writer's pixels, is never listed), each
    // shown as the writer would show it; the one holding the picture the writer shows now
    // is marked and cannot be chosen.
    bool ChooseBackup(std::uint32_t type) {
        const std::optional<std::span<const std::uint8_t>> shown =
            steps_.ReadCurrentPicture(steps_.TargetImageLength());
        const ReadBackupFile read = [this](const std::string& path,
                                           std::vector<std::uint8_t>& bytes) {
            bytes.clear();
            std::uint64_t length = 0;
            const bool measured = file_.Open(path) && file_.Length(length);
            file_.Close();
            if (!measured || !UsableLength(length))
                return false;
            PictureBytes read;
            if (ReadPictureFile(file_, path, allocator_, read, [] {}) != PictureReadResult::Read)
                return false;
            bytes.assign(read.Bytes().begin(), read.Bytes().end());
            return true;
        };
        const std::vector<BackupChoice> choices =
            ListPutBackChoices(backups_.List(type), read, steps_.Target().pixelFormat, shown);
        const std::string writer = std::string(ModelName(steps_.Target().judgedType)) +
                                   " (type " + std::to_string(type) + ")";
        if (choices.empty())
            return steps_.Fail(LoadOutcome::NoBackup,
                               "There is no backup of a picture from a " + writer + " in " +
                                   backups_.Folder() + ".",
                               kRestoreCaption);
        if (OfferedCount(choices) == 0)
            return steps_.Fail(LoadOutcome::NoBackup,
                               "Your writer already shows the only picture kept from a " +
                                   writer + " in " + backups_.Folder() + ".",
                               kRestoreCaption);
        const std::optional<std::size_t> chosen = ui_.ChooseBackup(choices);
        if (!chosen || *chosen >= choices.size() || choices[*chosen].onWriter) {
            outcome_ = LoadOutcome::NotConfirmed;
            return false;
        }
        path_ = choices[*chosen].path;
        date_ = choices[*chosen].dateText;
        return true;
    }

    // What the user is told when a backup chosen from the list is back on the writer: the date
    // of the picture, not the backup's file. A backup the user named is named back ("").
    std::string DoneText() const {
        if (!chosen_)
            return {};
        if (date_.empty())
            return "The picture from the backup is back on your writer.";
        return "The picture your writer showed before " + date_ + " is back on it.";
    }

    // The user's yes, asked before the file is read.
    bool Confirmed() {
        std::string& date = date_;
        try {
            const std::optional<BackupName> name =
                ParseBackupName(Utf8FromPath(PathFromUtf8(path_).filename()));
            if (name)
                date = BackupDateText(*name);
        } catch (const std::exception&) {
        }
        if (ui_.ConfirmRestore(path_, date))
            return true;
        outcome_ = LoadOutcome::NotConfirmed;
        return false;
    }

    const char* FormatName() const {
        return steps_.Target().pixelFormat == 3 ? "18-bit" : "16-bit";
    }

    bool RefuseSize(std::uint64_t length) {
        return steps_.Fail(LoadOutcome::BackupUnusable,
                           path_ + " cannot be put back: it holds " + std::to_string(length) +
                               " bytes, and this writer's " + FormatName() + " splash image is " +
                               std::to_string(steps_.TargetImageLength()) + " bytes long.",
                           kRestoreCaption);
    }

    // Only a whole splash image in the writer's own pixel format goes to the writer.
    bool Check() {
        if (!UsableLength(bytes_.size))
            return RefuseSize(bytes_.size);
        SplashPicture picture;
        if (!ReadSplashImage(bytes_.Bytes(), picture))
            return steps_.Fail(LoadOutcome::BackupUnusable,
                               path_ + " cannot be put back: it is not a splash image.",
                               kRestoreCaption);
        if (picture.pixelFormat != steps_.Target().pixelFormat)
            return steps_.Fail(LoadOutcome::BackupUnusable,
                               path_ + " cannot be put back: it is not in this writer's " +
                                   FormatName() + " pixels.",
                               kRestoreCaption);
        return true;
    }

    BackupFolder& backups_;
    PictureFile& file_;
    BufferAllocator& allocator_;
    LoadUserInterface& ui_;
    SplashWriteSteps steps_;
    bool keepBackup_;
    std::string path_;
    std::string date_; // when the backup was made, from its name ("" when it tells none)
    bool chosen_ = false; // the backup was chosen from the list, no file was named
    PictureBytes bytes_;
    BackupReport backup_;
    std::optional<LoadOutcome> outcome_; // an end the shared steps do not know of
};

} // namespace

LoadOutcome RestoreWorkflow::Run(LoadUserInterface& ui) {
    RestoreCommand command(log_, backups_, file_, transport_, clock_, *allocator_, ui, stop_,
                           keepBackup_);
    const LoadOutcome outcome = command.Run(writtenCheck_);
    backupPath_ = command.Path();
    lastBackup_ = command.Backup();
    return outcome;
}

} // namespace glintwell
