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

    // The picture's file name, exactly as typed or browsed.
    virtual std::string ReadFileName() = 0;

    // Blocks written so far out of the whole image; called before the first block and
    // after each block the writer accepted.
    virtual void ReportProgress(std::uint32_t blocksWritten, std::uint32_t blocksTotal) {
        (void)blocksWritten;
        (void)blocksTotal;
    }

    // true right before the writer's picture is erased, false once the last block has been
    // written or the erase or a write failed (always before the result's box). In between
    // a cut (a shutdown, a logoff, sleep) leaves the writer with half a picture, so a
    // window holds those off meanwhile.
    virtual void WritingPicture(bool writing) { (void)writing; }
};

} // namespace glintwell
