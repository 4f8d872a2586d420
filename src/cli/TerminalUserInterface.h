#pragma once

// The writer jobs' user interface on a terminal: statuses on stdout, message boxes as
// "Caption: text" on stderr, a progress bar on stderr when it is a terminal.

#include <cstdint>
#include <string>

#include "LoadUserInterface.h"

namespace glintwell::cli {

class TerminalUserInterface final : public LoadUserInterface {
public:
    // `fileName` is what the job reads as the file-name field.
    explicit TerminalUserInterface(std::string fileName);

    void SetStatusText(const std::string& text) override;
    void ShowMessage(const std::string& text, const std::string& caption, MessageIcon) override;
    std::string ReadFileName() override { return fileName_; }
    void ReportProgress(std::uint32_t written, std::uint32_t total) override;
    // Says why on stderr and ends the job: a terminal user chooses --no-backup beforehand.
    bool GoOnWithoutBackup(const std::string& why) override;

private:
    void EndBar();

    std::string fileName_;
    bool drawBar_;
    bool barShown_ = false;
};

} // namespace glintwell::cli
