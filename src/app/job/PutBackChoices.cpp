/*
 * Turns backup entries into the choices a restore offers, and each choice into the text that shows
 * it. ListPutBackChoices reads the files, lets ImageOf check them and cut them to their splash
 * image, and fills a choice from what is left. PutBackLine and PutBackCaption both take their
 * notes from PutBackNotes, so the two forms agree.
 */
#include "PutBackChoices.h"

#include <algorithm>

#include "BackupThumbnail.h"
#include "SplashImageReader.h"

namespace glintwell {
namespace {

constexpr char kNoDate[] = "date unknown";

// The splash image at the start of a backup's bytes, or nothing when they are no backup
// that can be put back on a writer taking `pixelFormat`.
std::optional<std::span<const std::uint8_t>> ImageOf(std::span<const std::uint8_t> bytes,
                                                     std::uint32_t pixelFormat) {
    const std::uint32_t format = SplashImageFormat(bytes);
    // A `pixelFormat` of 0 takes an image of any format, but bytes whose own format reads as 0 are
    // refused even then.
    if (format == 0 || (pixelFormat != 0 && format != pixelFormat))
        return std::nullopt;
    // The rest of the erase span, when the backup holds it, is cut off here, so that the
    // comparison and the thumbnail see the image alone.
    const std::size_t length = BackupImageLength(format, bytes.size());
    if (length == 0)
        return std::nullopt;
    return bytes.first(length);
}

} // namespace

std::vector<BackupChoice>
ListPutBackChoices(const std::vector<BackupEntry>& entries, const ReadBackupFile& read,
                   std::uint32_t pixelFormat,
                   std::optional<std::span<const std::uint8_t>> writerPicture) {
    std::vector<BackupChoice> choices;
    std::vector<std::uint8_t> bytes;
    // BackupFolder::List gives the oldest first; walking backwards gives the newest first, as
    // ChooseBackup expects.
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        if (e->erased || !read(e->path, bytes))
            continue;
        const std::optional<std::span<const std::uint8_t>> image = ImageOf(bytes, pixelFormat);
        if (!image)
            continue;
        BackupChoice choice;
        choice.path = e->path;
        choice.dateText = BackupDateText(e->name);
        choice.first = e->first;
        // The sizes must match before std::equal runs, since it would read past the end of a
        // shorter `writerPicture`.
        choice.onWriter = writerPicture && writerPicture->size() == image->size() &&
                          std::equal(image->begin(), image->end(), writerPicture->begin());
        choice.thumbnail = SplashThumbnail(*image);
        choices.push_back(std::move(choice));
    }
    return choices;
}

// 0 for a list that is not empty means that every choice is already on the writer.
std::size_t OfferedCount(const std::vector<BackupChoice>& choices) {
    return static_cast<std::size_t>(std::count_if(
        choices.begin(), choices.end(), [](const BackupChoice& c) { return !c.onWriter; }));
}

std::vector<std::string> PutBackNotes(const BackupChoice& choice) {
    std::vector<std::string> notes;
    if (choice.first)
        notes.emplace_back(kFirstKeptNote);
    if (choice.onWriter)
        notes.emplace_back(kOnWriterNote);
    return notes;
}

std::string PutBackLine(const BackupChoice& choice) {
    std::string line = choice.dateText.empty() ? kNoDate : choice.dateText;
    const std::vector<std::string> notes = PutBackNotes(choice);
    // Notes "a" and "b" add " (a, b)"; without notes no bracket is opened or closed.
    for (std::size_t i = 0; i < notes.size(); ++i)
        line += (i == 0 ? " (" : ", ") + notes[i];
    if (!notes.empty())
        line += ")";
    return line;
}

std::string PutBackCaption(const BackupChoice& choice) {
    std::string caption = choice.dateText.empty() ? kNoDate : choice.dateText;
    for (const std::string& note : PutBackNotes(choice))
        caption += "\n" + note;
    return caption;
}

} // namespace glintwell
