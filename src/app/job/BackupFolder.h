#pragma once

// The folder in which the pictures that Loads replace are kept, one file per backup, named
// with the writer's type and the local date and time it was made
// ("type-16_2026-12-16_16-01-06.bin"; a second one in the same second gets "_2" and so on).
// For each writer type it keeps the first backup ever made (most likely the writer's own
// picture) and the ten newest, and removes the others.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Clock.h"

namespace glintwell {

// How many of the newest backups of a writer type are kept beside the first one.
inline constexpr std::size_t kNewestBackupsKept = 10;

// A backup's file name taken apart.
struct BackupName {
    std::uint32_t writerType = 0;
    std::string stamp;       // "2026-12-16_16-01-06", local time
    std::uint32_t count = 1; // 1, or the number after the stamp for later ones in that second
};

// The file name of a backup; the parts of a file name that is one (nothing for any other).
std::string FormatBackupName(const BackupName& name);
std::optional<BackupName> ParseBackupName(const std::string& fileName);
// "2026-12-16 16:01:06" from a backup's name, for telling the user when it was made.
std::string BackupDateText(const BackupName& name);

// Of the file names given (any order; names that are not backups are ignored), those of
// writer type `writerType` to remove so that the oldest and the kNewestBackupsKept newest
// remain, oldest first.
std::vector<std::string> BackupsToRemove(const std::vector<std::string>& fileNames,
                                         std::uint32_t writerType);

// What saving a backup gave.
struct BackupSaveResult {
    std::string path;    // the backup's full path, when it was saved
    std::string problem; // why it was not ("" when it was)
    bool Saved() const { return problem.empty(); }
};

class BackupFolder {
public:
    // Writes `data` to a path whole (through a temporary name) or not at all; returns ""
    // or the reason for failing.
    using SaveWhole =
        std::function<std::string(const std::string& path, std::span<const std::uint8_t> data)>;

    // Backups kept in `folder` (created when the first one is saved), written through
    // `save`, named by the local time of `clock`. The clock belongs to the caller.
    BackupFolder(std::string folder, SaveWhole save, Clock& clock);

    const std::string& Folder() const { return folder_; }

    // Saves `image`, the picture a writer of type `writerType` holds, as its newest backup
    // and removes the backups of that type that are no longer kept.
    BackupSaveResult Save(std::uint32_t writerType, std::span<const std::uint8_t> image);

    // The full paths of the type's backups, oldest first.
    std::vector<std::string> Backups(std::uint32_t writerType) const;
    // The newest backup's full path, "" when there is none.
    std::string Newest(std::uint32_t writerType) const;

private:
    BackupSaveResult SaveAndPrune(std::uint32_t writerType, std::span<const std::uint8_t> image);
    std::vector<std::string> FileNames() const;
    std::string PathOf(const std::string& fileName) const;

    std::string folder_;
    SaveWhole save_;
    Clock& clock_;
};

} // namespace glintwell
