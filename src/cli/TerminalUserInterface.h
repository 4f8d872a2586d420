#pragma once

// The writer jobs' user interface on a terminal: statuses on stdout, message boxes as
// "Caption: text" on stderr, a progress bar on stderr when it is a terminal; shutdown and
// sleep held off while the writer's picture is erased and written, as the windows do.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "LoadUserInterface.h"
#include "QuotedName.h"
#include "ShutdownHoldOff.h"

namespace glintwell::cli {

class TerminalUserInterface final : public LoadUserInterface {
public:
    using NewShutdownHoldOff = std::function<std::unique_ptr<ShutdownHoldOff>()>;

    // `fileName` is what the job reads as the file-name field. `newHoldOff` makes the hold
    // on shutdown and sleep at the first write (the platform's by default).
    explicit TerminalUserInterface(std::string fileName, NewShutdownHoldOff newHoldOff = {});
    ~TerminalUserInterface() override;

    void SetStatusText(const std::string& text) override;
    void ShowMessage(const std::string& text, const std::string& caption, MessageIcon) override;
    // The message, then the reason on a line of its own, as it came.
    void ShowFailure(const std::string& text, const std::string& reason,
                     const std::string& caption, MessageIcon icon) override;
    std::string ReadFileName() override { return fileName_; }
    // In double quotes: a name with blanks at its ends, or none at all, is seen as it is.
    std::string FileNameInText(const std::string& name) override { return Quoted(name); }
    void ReportProgress(std::uint32_t written, std::uint32_t total) override;
    void WritingPicture(bool writing) override;
    // Says why on stderr and ends the job: a terminal user chooses --no-backup beforehand.
    bool GoOnWithoutBackup(const std::string& why) override;
    // The location given with --device ("" when none was).
    void SetNamedWriter(std::string location) { namedWriter_ = std::move(location); }
    std::string NamedWriterLocation() override { return namedWriter_; }
    // Lists the writers on stderr and ends the job: a terminal user chooses with --device.
    std::optional<std::size_t> ChooseWriter(const std::vector<WriterChoice>& choices) override;

private:
    void EndBar();

    std::string fileName_;
    std::string namedWriter_;
    bool drawBar_;
    bool barShown_ = false;
    NewShutdownHoldOff newHoldOff_;
    std::unique_ptr<ShutdownHoldOff> holdOff_; // made at the first write
};

} // namespace glintwell::cli
