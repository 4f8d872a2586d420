#pragma once

// What a simulated writer shows, kept across runs: per writer type, the splash image in the
// writer's memory goes to a file in the user's data folder, beside the backups and the
// recordings ($XDG_DATA_HOME/glintwell/simulated-writer/type-16.bin on Linux,
// %LOCALAPPDATA%\Glintwell\SimulatedWriter\type-16.bin on Windows), when each job lets the
// writer go, and comes back into the next run's simulated writer of that type. So Load, Put
// Back and restore find what the last run left, as they would on a real writer. A writer
// type that takes no splash picture keeps nothing.
//
// The file is written whole and for this user alone (SavePrivateFileWhole). A file that is
// not such a splash image (damaged, cut short, too long, something else put there) is never
// loaded: the writer starts empty and the caller is told why; the file is left as it is
// until a job gives the writer a picture to keep.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "SimulatedWriter.h"

namespace glintwell {

class SimulatedWriterStore {
public:
    // The store of writer type `type` in `folder` (the user's: UserFolder()).
    SimulatedWriterStore(std::string folder, std::uint32_t type);

    // The user's folder for it; "" when the system names no data folder.
    static std::string UserFolder();

    const std::string& Path() const { return path_; }

    // The kept splash image; nothing when none is kept, or when the file cannot be used
    // (`problem` then says why).
    std::optional<std::vector<std::uint8_t>> ReadKept(std::string& problem) const;
    // Puts the kept picture into `writer` at its splash address. "" when there was none or
    // it was put there; else why it was not (the writer then shows nothing).
    std::string Load(SimulatedWriter& writer);
    // Forgets what was kept: the next run starts empty too. "" or why not.
    std::string Forget();
    // Keeps what `writer` shows now, when it differs from what was loaded or last kept (an
    // erased picture area removes the file). "" or why not.
    std::string Keep(const SimulatedWriter& writer);

    // Loads `writer` (Load), or with `fresh` forgets what was kept so that it starts empty,
    // and from now on keeps what it shows each time a job lets it go (Keep). The store must
    // outlive the writer's use. What to tell the user ("" when nothing).
    std::string Attach(SimulatedWriter& writer, bool fresh);
    // Why the last keeping after a job failed ("" when it did not).
    std::string KeepProblem() const;

private:
    // The splash image's address and length for the type; nothing when it takes none.
    struct Place {
        std::uint32_t address = 0;
        std::uint32_t pixelFormat = 0;
        std::size_t length = 0;
    };
    std::optional<Place> place_;
    std::string folder_;
    std::string path_;
    // What the file holds as far as this store knows: the image, or empty for no file;
    // nothing when unknown (a file that could not be used).
    std::optional<std::vector<std::uint8_t>> kept_;
    mutable std::mutex mutex_; // Attach's keeping runs on the job's thread
    std::string keepProblem_;
};

} // namespace glintwell
