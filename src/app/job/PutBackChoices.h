#pragma once

// Which kept pictures Put Back offers for one writer type, in which order and in which
// words: shared by both windows' choosers and by `glintwell-cli backups`, so that all
// three say the same things.
//
// A backup is listed when it is a splash image that can be put back (in the writer's pixel
// format, when that is known): never an erased area, a file of another length or anything
// that is no splash image. The newest comes first. The type's first backup (most likely
// the writer's own picture) says so. A backup that holds the very picture the writer shows
// now is listed, marked as such, and not offered: putting it back would change nothing.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "BackupFolder.h"
#include "LoadUserInterface.h"

namespace glintwell {

// The words beside a backup's date.
inline constexpr char kFirstKeptNote[] = "first kept, most likely the maker's";
inline constexpr char kOnWriterNote[] = "now on the writer";

// Reads the whole file at `path` into `bytes`; false when it could not be read.
using ReadBackupFile =
    std::function<bool(const std::string& path, std::vector<std::uint8_t>& bytes)>;

// The backups among `entries` (one type's, as BackupFolder::List gives them, oldest first)
// that can be put back on a writer taking `pixelFormat` (0: either format), newest first,
// each with its date, its thumbnail and its marks. `writerPicture`, when known, is the
// splash image the writer holds now (its image bytes; what follows it does not show): a
// backup whose image is the same is marked onWriter.
std::vector<BackupChoice>
ListPutBackChoices(const std::vector<BackupEntry>& entries, const ReadBackupFile& read,
                   std::uint32_t pixelFormat,
                   std::optional<std::span<const std::uint8_t>> writerPicture = std::nullopt);

// How many of `choices` may be chosen (those not on the writer).
std::size_t OfferedCount(const std::vector<BackupChoice>& choices);

// The notes shown below a backup's date: kFirstKeptNote, kOnWriterNote, or both, or none.
std::vector<std::string> PutBackNotes(const BackupChoice& choice);
// The date and the notes on one line: "2026-12-16 16:01:06 (first kept, most likely the
// maker's)". A backup whose name tells no date is "date unknown".
std::string PutBackLine(const BackupChoice& choice);
// The date and the notes, one a line, as a thumbnail's caption.
std::string PutBackCaption(const BackupChoice& choice);

} // namespace glintwell
