/*
 * The constructor settles where the image lies in the writer's memory and which file holds it.
 * Attach then fills or clears the store once and hooks Keep to the writer's closing, so later
 * saves need no call from outside. Load, Forget and Keep share `kept_`, their record of the file's
 * content, which tells Keep whether there is anything to write or remove. Failures come back as
 * text, and those from the hook wait in `keepProblem_` until KeepProblem is asked.
 */
#include "SimulatedWriterStore.h"

#include <filesystem>
#include <system_error>

#include "BackupFolder.h"
#include "SplashCapability.h"
#include "SplashImage.h"
#include "SplashImageReader.h"
#include "SystemFiles.h"
#include "UserBackups.h"
#include "UserRecordings.h"
#include "Utf8Path.h"
#include "WholeFile.h"

namespace glintwell {

SimulatedWriterStore::SimulatedWriterStore(std::string folder, std::uint32_t type)
    : folder_(std::move(folder)) {
    // The simulated writer answers the region query with its default address.
    const SplashTarget target = DecideSplashTarget(type, [](std::uint32_t, bool& success) {
        success = true;
        return SimulatedWriter::kDefaultRegion3Address;
    });
    // A type that is not accepted leaves `place_` empty, and an empty folder leaves `path_` empty;
    // ReadKept and Keep do nothing in either case.
    if (target.accepted)
        place_ = Place{target.address, target.pixelFormat, SplashImageSize(target.pixelFormat)};
    if (!folder_.empty())
        path_ = Utf8FromPath(PathFromUtf8(folder_) / ("type-" + std::to_string(type) + ".bin"));
}

std::string SimulatedWriterStore::UserFolder() {
    // An empty answer must be passed on: its parent path is empty too, and the result would be a
    // folder relative to the working directory.
    const std::string backups = platform::BackupsFolder();
    if (backups.empty())
        return {};
        // Beside the backups and the recordings, in the user's data folder.
#if defined(_WIN32)
    return Utf8FromPath(PathFromUtf8(backups).parent_path() / "SimulatedWriter");
#else
    return Utf8FromPath(PathFromUtf8(backups).parent_path() / "simulated-writer");
#endif
}

std::optional<std::vector<std::uint8_t>>
SimulatedWriterStore::ReadKept(std::string& problem) const {
    problem.clear();
    if (!place_ || path_.empty())
        return std::nullopt;
    std::error_code error;
    // The link itself is looked at, not its target, so a dangling link does not count as "nothing
    // kept" and goes on to the read below.
    if (std::filesystem::symlink_status(PathFromUtf8(path_), error).type() ==
        std::filesystem::file_type::not_found)
        return std::nullopt; // nothing kept
    // Anything but a regular file is refused unopened, and never more than one byte past
    // the image is read: a longer file is not one.
    std::string text;
    problem = ReadRegularFile(path_, text, place_->length);
    if (problem.empty() && text.size() != place_->length)
        problem = "it holds " + std::to_string(text.size()) + " bytes, not the " +
                  std::to_string(place_->length) + " of this writer's splash image";
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    if (problem.empty() && SplashImageFormat(bytes) != place_->pixelFormat)
        problem = "it is not a splash image in this writer's pixels";
    if (!problem.empty())
        return std::nullopt;
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::string SimulatedWriterStore::Load(SimulatedWriter& writer) {
    std::string problem;
    // No image and no problem means no file, recorded as an empty image. With a problem `kept_`
    // stays without a value, which later stops Keep from removing the unusable file merely because
    // the writer is empty.
    kept_ = ReadKept(problem);
    if (!problem.empty())
        return "The simulated writer's kept picture " + path_ + " cannot be used (" + problem +
               "): the simulated writer starts empty.";
    if (!kept_) {
        kept_ = std::vector<std::uint8_t>{};
        return {};
    }
    writer.PreloadMemory(place_->address, *kept_);
    return {};
}

std::string SimulatedWriterStore::Forget() {
    kept_ = std::vector<std::uint8_t>{};
    if (path_.empty())
        return {};
    std::error_code error;
    // A file that is already gone is no error here, so forgetting twice succeeds.
    std::filesystem::remove(PathFromUtf8(path_), error);
    if (error)
        return "cannot remove " + path_ + ": " + error.message();
    return {};
}

std::string SimulatedWriterStore::Keep(const SimulatedWriter& writer) {
    if (!place_ || path_.empty())
        return {};
    std::vector<std::uint8_t> shown = writer.ReadMemory(place_->address, place_->length);
    // An erased area shows nothing: nothing is kept.
    if (IsErasedArea(shown))
        shown.clear();
    // An unchanged picture is not written again after each job. The erased area was cleared first
    // so that it compares equal to "no file".
    if (kept_ && *kept_ == shown)
        return {};
    if (shown.empty()) {
        if (!kept_) // a file that could not be used stays until there is a picture to keep
            return {};
        return Forget();
    }
    if (std::string problem = platform::MakePrivateFolder(folder_); !problem.empty())
        return problem;
    if (std::string problem = platform::SavePrivateFileWhole(path_, shown); !problem.empty())
        return problem;
    // Updated only after the save succeeded, so a failed save is tried again at the next closing
    // even if the picture is the same.
    kept_ = std::move(shown);
    return {};
}

std::string SimulatedWriterStore::Attach(SimulatedWriter& writer, bool fresh) {
    std::string note = fresh ? Forget() : Load(writer);
    // Set after Load or Forget, so this handler cannot run Keep while they are still settling
    // `kept_`. Each run overwrites the last problem, and a later success clears it.
    writer.SetClosedHandler([this, &writer] {
        const std::lock_guard<std::mutex> lock(mutex_);
        keepProblem_ = Keep(writer);
    });
    return note;
}

std::string SimulatedWriterStore::KeepProblem() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return keepProblem_;
}

} // namespace glintwell
