#pragma once

// The folder in which the pictures that Loads and restores replace are kept, one file per
// backup. A backup's name carries the writer's type, a sequence number and the time it was
// made in UTC: "type-16_000042_2026-12-16_15-01-06Z.bin". The sequence number orders the
// backups: each new one takes the next number after the highest in the folder, so a clock
// set back (or a change of time zone) never makes a new backup look older. The first backup
// kept for a writer type (most likely the writer's own picture) says so in its name
// ("type-16_000001_2026-12-16_15-01-06Z_first.bin") and is never removed; of the others the
// ten newest are kept. Each name is created exclusively: a save never replaces a backup,
// even one made by another process in the same second. Numbers run from 1 to
// 999,999,999,999 (six to twelve digits); a name with any other number is not one of ours.
//
// A backup holds what the erase before a new picture clears: the splash image, then the
// rest of the image's last erase sector when that rest holds anything (when it is erased,
// every byte 0xFF, the file ends with the image). Earlier versions kept the image alone,
// which reads the same. Only a file that is such a backup (a splash image's header, and the
// length of that image or of the whole span) counts as one: it is listed, offered, counted
// among the ten kept and pruned. Anything else in the folder, whatever its name, is left
// alone and ignored.
//
// Saving a picture that one of the type's backups already holds byte for byte keeps no
// second copy: that backup becomes the newest (it is written again under the next number,
// its first mark kept, and its old name removed).
//
// Backups named by the local time alone ("type-16_2026-12-16_16-01-06.bin", "_2" and so on
// for later ones in that second), as earlier versions made them, are still found, put back
// and pruned; they come before every numbered one, by their names, and the oldest of them
// holding a picture is the type's first when none is marked.
//
// An erased picture area (every byte 0xFF) is no picture: it is never saved, and an old
// backup of one (a splash image's length of 0xFF bytes) is removed when the type's backups
// are pruned.
//
// The folder and the folders made for it are for the user alone (0700 where the file system
// has such modes; on Windows the user's profile already keeps them from other users), as are
// the backups (SaveNew writes them so). A save's temporary file that a cut left behind
// (a backup's name followed by ".tmp" and digits) is removed by a later save once it is a day
// old by the folder's clock.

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
    // Numbered names: the sequence number, and whether it is the type's first backup.
    std::uint64_t sequence = 0;
    bool first = false;
    // "2026-12-16_16-01-06": UTC in numbered names, local time in the older names.
    std::string stamp;
    // Older names only: 1, or the number after the stamp for later ones in that second.
    bool localTime = false;
    std::uint32_t count = 1;
};

// The file name of a backup; the parts of a file name that is one (nothing for any other).
std::string FormatBackupName(const BackupName& name);
std::optional<BackupName> ParseBackupName(const std::string& fileName);
// When the backup was made, in local time ("2026-12-16 16:01:06"), for telling the user.
std::string BackupDateText(const BackupName& name);
// True when `name` was made before `other` (older names before numbered ones).
bool MadeBefore(const BackupName& name, const BackupName& other);

// True for an erased picture area: bytes that are all 0xFF (and there are some).
bool IsErasedArea(std::span<const std::uint8_t> bytes);

// The bytes the erase clears for a splash image of `imageLength` bytes: whole sectors.
std::size_t ErasedSpanLength(std::size_t imageLength);
// What a backup keeps of `span`, the bytes the erase is about to clear, which begin with a
// splash image of `imageLength` bytes: the whole span, or the image alone when the rest of
// the span is erased.
std::span<const std::uint8_t> BackupBytes(std::span<const std::uint8_t> span,
                                          std::size_t imageLength);
// The length of the splash image in a backup of `length` bytes whose header says
// `pixelFormat`: that format's image length when the backup holds the image alone or the
// image and the rest of its erase span, else 0 (no backup).
std::size_t BackupImageLength(std::uint32_t pixelFormat, std::uint64_t length);

// One backup in the folder.
struct BackupEntry {
    std::string path;
    BackupName name;
    bool first = false;     // the type's first backup, never removed
    bool erased = false;    // an erased picture area (as earlier versions kept): no picture
    std::uint64_t size = 0; // bytes in the file
};

// What saving a backup gave.
struct BackupSaveResult {
    std::string path;    // the backup's full path, when it was saved
    std::string problem; // why it was not ("" when it was, or when there was nothing to save)
    bool erased = false; // the picture area was erased: there was nothing to keep
    // The backup that already held the picture and became `path`, the newest ("" when the
    // picture was saved anew).
    std::string moved;
    bool Saved() const { return problem.empty() && !erased; }
};

class BackupFolder {
public:
    // Writes `data` to a new file at `path` whole (through a temporary name) or not at all,
    // never replacing a file that is there: then sets `nameTaken` and fails. Returns "" or
    // the reason for failing.
    using SaveNew = std::function<std::string(const std::string& path,
                                              std::span<const std::uint8_t> data, bool& nameTaken)>;

    // Backups kept in `folder` (created when the first one is saved), written through
    // `save`, their names dated by `clock`. The clock belongs to the caller.
    BackupFolder(std::string folder, SaveNew save, Clock& clock);

    const std::string& Folder() const { return folder_; }

    // Saves `image`, the picture a writer of type `writerType` holds (BackupBytes), as its
    // newest backup (its first, when it has none), or makes the backup that holds the same
    // bytes the newest, and removes the backups of that type no longer kept, except the one
    // at `spare` (a restore's, so that the file it names stays). An erased area is not saved.
    BackupSaveResult Save(std::uint32_t writerType, std::span<const std::uint8_t> image,
                          const std::string& spare = {});

    // The type's backups, oldest first; every type's, by type, with no type given.
    std::vector<BackupEntry> List(std::optional<std::uint32_t> writerType) const;
    // The full paths of the type's backups, oldest first.
    std::vector<std::string> Backups(std::uint32_t writerType) const;
    // The newest backup's full path, "" when there is none.
    std::string Newest(std::uint32_t writerType) const;

private:
    BackupSaveResult SaveAndPrune(std::uint32_t writerType, std::span<const std::uint8_t> image,
                                  const std::string& spare);
    void Prune(std::uint32_t writerType, const std::string& spare) const;
    std::vector<BackupEntry> Entries() const;
    std::string PathOf(const std::string& fileName) const;
    void RemoveOldTemporaries();

    std::string folder_;
    SaveNew save_;
    Clock& clock_;
};

} // namespace glintwell
