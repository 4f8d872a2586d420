#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PreviewPicture.h"

namespace glintwell {

enum class MessageIcon { None, Error };

// A backup a restore can put back on the connected writer.
struct BackupChoice {
    std::string path;
    std::string dateText; // when it was made, local time ("2026-12-16 16:01:06")
    bool first = false;   // the first backup kept for the writer's type
    // It holds the picture the writer shows now: shown as such, never chosen.
    bool onWriter = false;
    // What the writer shows from it, small (BackupThumbnail); not usable when unknown.
    PreviewPicture thumbnail;
};

// A connected writer the job could use, when more than one answered.
struct WriterChoice {
    std::string location; // where it is connected ("bus 1, port 2.3"), as the backend names it
    std::string model;     // its model name ("Ondara")
    std::uint32_t type = 0;
};

// How the Load job talks to the person running it. The window, the command-line tool and
// the tests each provide one. Every call returns only when the user has seen or dismissed it.
class LoadUserInterface {
public:
    virtual ~LoadUserInterface() = default;

    // Replaces the status line.
    virtual void SetStatusText(const std::string& text) = 0;

    // A message box with one OK button; returns when the user has dismissed it.
    virtual void ShowMessage(const std::string& text, const std::string& caption,
                             MessageIcon icon) = 0;

    // A failure's message box: `text` as ShowMessage shows it and, below it, `reason` (why,
    // one line for the user). By default only `text` is shown.
    virtual void ShowFailure(const std::string& text, const std::string& reason,
                             const std::string& caption, MessageIcon icon) {
        (void)reason;
        ShowMessage(text, caption, icon);
    }

    // The picture's file name, exactly as typed or browsed.
    virtual std::string ReadFileName() = 0;

    // How a file name stands in the texts of the file errors ("Unable to open %s."): as it
    // is, unless told otherwise (a terminal quotes it, so that blanks at its ends show).
    virtual std::string FileNameInText(const std::string& name) { return name; }

    // Blocks written so far out of the whole image; called before the first block and
    // after each block the writer accepted.
    virtual void ReportProgress(std::uint32_t blocksWritten, std::uint32_t blocksTotal) {
        (void)blocksWritten;
        (void)blocksTotal;
    }

    // Restore only: asks whether the backup at `path`, made at `dateText` ("2026-12-16
    // 16:01:06", "" when its name tells no date), is to be put back on the connected writer
    // now. Nothing has been erased yet; false ends the job without touching the writer or
    // saying more.
    virtual bool ConfirmRestore(const std::string& path, const std::string& dateText) {
        (void)path;
        (void)dateText;
        return true;
    }
    // Restore without a file: which of `choices` (the backups kept for this writer's type
    // that can be put back on it, newest first, at least one of them not onWriter) to put
    // back; one marked onWriter is never chosen. Nothing ends the job without touching the
    // writer or saying more. Unless told otherwise, the newest not on the writer, as
    // ConfirmRestore says.
    virtual std::optional<std::size_t> ChooseBackup(const std::vector<BackupChoice>& choices) {
        for (std::size_t i = 0; i < choices.size(); ++i) {
            if (choices[i].onWriter)
                continue;
            if (!ConfirmRestore(choices[i].path, choices[i].dateText))
                return std::nullopt;
            return i;
        }
        return std::nullopt;
    }
    // Asked before anything is erased when no backup could be made of the picture the
    // writer shows now (`why`, such as "cannot write ...: No space left on device"): true
    // goes on without one (that picture could then not be put back), false ends the job
    // with the writer untouched and nothing more said. Unless told otherwise, false.
    virtual bool GoOnWithoutBackup(const std::string& why) {
        (void)why;
        return false;
    }
    // Where the writer the user named in advance is connected (as WriterChoice::location
    // names it), "" when none was named: the job then looks for the writer itself. Unless
    // told otherwise, none.
    virtual std::string NamedWriterLocation() { return {}; }
    // More than one connected device answered as a writer (`choices`, never fewer than two,
    // in the order they were found): which one the job is to use. Nothing ends the job;
    // none of them has been sent more than the identify request. Unless told otherwise,
    // nothing: the job never guesses.
    virtual std::optional<std::size_t> ChooseWriter(const std::vector<WriterChoice>& choices) {
        (void)choices;
        return std::nullopt;
    }
    // true right before the writer's picture is erased, false once the last block has been
    // written or the erase or a write failed (always before the result's box). In between
    // a cut (a shutdown, a logoff, sleep) leaves the writer with half a picture, so a
    // window holds those off meanwhile.
    virtual void WritingPicture(bool writing) { (void)writing; }
};

} // namespace glintwell
