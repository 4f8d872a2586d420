#pragma once

// What a window shows of a Load job: its widgets as the Load session sees them. Every call
// is made on the window's own thread, one at a time, and only while the window is open.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "LoadUserInterface.h"

namespace glintwell {

// The button a question box was answered with.
enum class QuestionAnswer { Yes, No, Cancel };

class LoadSessionWindow {
public:
    virtual ~LoadSessionWindow() = default;

    // Replaces the status line's text.
    virtual void ShowStatusText(const std::string& text) = 0;
    // A modal message box with one OK button, owned by the window; returns when dismissed.
    virtual void ShowMessageBox(const std::string& text, const std::string& caption,
                                MessageIcon icon) = 0;
    // The file-name field's text as it stands.
    virtual std::string FileNameText() = 0;
    // Shows the progress bar at `blocksWritten` of `blocksTotal` (never 0).
    virtual void ShowProgress(std::uint32_t blocksWritten, std::uint32_t blocksTotal) = 0;
    virtual void HideProgress() = 0;
    // false when a Load starts (the window takes no input but keeps painting), true when it
    // has ended.
    virtual void SetInputEnabled(bool enabled) = 0;
    // A Load has ended and the window takes input again.
    virtual void LoadEnded() {}
    // A modal question box owned by the window, with Yes and No (and Cancel when
    // `withCancel`), `defaultAnswer` on the default button; returns the button chosen
    // (Cancel when the box with one is closed). A window that cannot ask answers No.
    virtual QuestionAnswer AskQuestion(const std::string& text, const std::string& caption,
                                       bool withCancel, QuestionAnswer defaultAnswer) {
        (void)text;
        (void)caption;
        (void)withCancel;
        (void)defaultAnswer;
        return QuestionAnswer::No;
    }
    // Put Back: which of `choices` (LoadUserInterface::ChooseBackup: newest first, the one on
    // the writer marked and never to be chosen) to put back; nothing puts nothing back. A
    // window without a chooser of its own asks about one backup after the other
    // (AskForBackupInTurn).
    virtual std::optional<std::size_t> ChooseBackup(const std::vector<BackupChoice>& choices);
    // true right before the writer's picture is erased, false once it has been written or
    // the erase or a write failed (see LoadUserInterface::WritingPicture): the window holds
    // off shutdown, logoff and sleep in between.
    virtual void SetWritingPicture(bool writing) { (void)writing; }
};

// Offers the backups of `choices` that are not on the writer one question at a time, newest
// first (LoadSession::PutBackQuestion): Yes chooses it, No asks about the next older one,
// Cancel chooses none.
std::optional<std::size_t> AskForBackupInTurn(LoadSessionWindow& window,
                                              const std::vector<BackupChoice>& choices);

} // namespace glintwell
