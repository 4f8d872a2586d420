#pragma once

#include <cstdint>
#include <string>

namespace glintwell {

enum class MessageIcon { None, Error };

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
    // true right before the writer's picture is erased, false once the last block has been
    // written or the erase or a write failed (always before the result's box). In between
    // a cut (a shutdown, a logoff, sleep) leaves the writer with half a picture, so a
    // window holds those off meanwhile.
    virtual void WritingPicture(bool writing) { (void)writing; }
};

} // namespace glintwell
