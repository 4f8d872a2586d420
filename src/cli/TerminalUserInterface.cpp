/*
 * Shows a writer job's progress and messages on a terminal, and answers its questions without
 * waiting for the user. Output is split over two streams, so the methods that print a line first
 * end a bar still being drawn, and the standard output is flushed to keep the lines in order. A
 * missing backup or a choice between writers is answered with a refusal that names the option to
 * give. The hold on shutdown follows the start and end of writing, and the destructor releases it
 * once more.
 */
#include "TerminalUserInterface.h"

#include <cstdio>

#include "ConsoleShutdownHoldOff.h"
#include "Terminal.h"

namespace glintwell::cli {

TerminalUserInterface::TerminalUserInterface(std::string fileName, NewShutdownHoldOff newHoldOff)
    : fileName_(std::move(fileName)), drawBar_(platform::StandardErrorIsTerminal()),
      newHoldOff_(newHoldOff ? std::move(newHoldOff) : NewShutdownHoldOff([] {
          return platform::NewConsoleShutdownHoldOff();
      })) {}

TerminalUserInterface::~TerminalUserInterface() {
    // Whatever way the job ended, nothing stays held.
    if (holdOff_)
        holdOff_->Release();
}

void TerminalUserInterface::WritingPicture(bool writing) {
    // One hold is made and used again for later writes. A call that ends writing before any has
    // begun finds no hold and does nothing.
    if (writing && !holdOff_)
        holdOff_ = newHoldOff_();
    if (!holdOff_)
        return;
    if (writing)
        holdOff_->Hold();
    else
        holdOff_->Release();
}

void TerminalUserInterface::SetStatusText(const std::string& text) {
    EndBar();
    // A blank status line is the cleared one; there is nothing to print for it.
    if (text.find_first_not_of(' ') == std::string::npos)
        return;
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

void TerminalUserInterface::ShowMessage(const std::string& text, const std::string& caption,
                                        MessageIcon) {
    EndBar();
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

void TerminalUserInterface::ShowFailure(const std::string& text, const std::string& reason,
                                        const std::string& caption, MessageIcon icon) {
    ShowMessage(text, caption, icon);
    if (!reason.empty())
        std::fprintf(stderr, "%s\n", reason.c_str());
}

bool TerminalUserInterface::GoOnWithoutBackup(const std::string& why) {
    EndBar();
    std::fflush(stdout);
    std::fprintf(stderr,
                 "Backup Error: No backup could be made of the picture your writer shows now "
                 "(%s). Nothing was erased; with --no-backup the job goes on without one.\n",
                 why.c_str());
    return false;
}

std::optional<std::size_t>
TerminalUserInterface::ChooseWriter(const std::vector<WriterChoice>& choices) {
    EndBar();
    std::fflush(stdout);
    std::fprintf(stderr, "Error: More than one writer is connected; nothing was written to any "
                         "of them. Choose one with --device:\n");
    for (const WriterChoice& choice : choices)
        std::fprintf(stderr, "  --device \"%s\"   %s (type %u)\n", choice.location.c_str(),
                     choice.model.c_str(), static_cast<unsigned>(choice.type));
    return std::nullopt;
}

void TerminalUserInterface::ReportProgress(std::uint32_t written, std::uint32_t total) {
    // In a file or a pipe the redrawn bars would pile up behind one another. A total of 0 would
    // divide by zero below.
    if (!drawBar_ || total == 0)
        return;
    constexpr std::uint32_t kWidth = 40;
    // The product is taken in 64 bits because 40 times the block count can pass 32 bits. The
    // division rounds down: 3 of 7 blocks give 120 / 7 = 17 marks, and resize adds 23 dashes.
    const std::uint32_t filled =
        static_cast<std::uint32_t>(std::uint64_t{kWidth} * written / total);
    std::string bar(filled, '#');
    bar.resize(kWidth, '-');
    std::fprintf(stderr, "\r[%s] %u/%u blocks", bar.c_str(), written, total);
    std::fflush(stderr);
    barShown_ = true;
}

// Clearing barShown_ makes a second call do nothing, so callers need not know whether a bar is up.
// The newline goes to stderr, where the bar left its line open.
void TerminalUserInterface::EndBar() {
    if (barShown_)
        std::fputc('\n', stderr);
    barShown_ = false;
}

} // namespace glintwell::cli
