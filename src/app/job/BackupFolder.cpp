#include "BackupFolder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>
#include <tuple>

#include "LocalTime.h"
#include "SplashImage.h"
#include "SplashImageReader.h"
#include "Utf8Path.h"
#include "WriterCommands.h"

namespace glintwell {
namespace {

constexpr char kPrefix[] = "type-";
constexpr char kExtension[] = ".bin";
constexpr char kFirstMark[] = "_first";
// "2026-12-16_16-01-06"
constexpr std::size_t kStampLength = 19;
// Sequence numbers are written with at least this many digits, so that names sort by
// number in a file manager too.
constexpr std::size_t kSequenceDigits = 6;
// No name of ours carries a longer number (nor 0): each save takes one more than the
// highest, so these last longer than any writer.
constexpr std::size_t kMaxSequenceDigits = 12;
constexpr std::uint64_t kMaxSequence = 999'999'999'999;
// A save's temporary file: the backup's name, this, and digits.
constexpr char kTemporaryMark[] = ".tmp";
// A temporary file this old is a save that was cut short, not one still going on.
constexpr auto kTemporaryAge = std::chrono::hours(24);

template <typename Number> bool ParseNumber(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

bool IsStamp(std::string_view s) {
    if (s.size() != kStampLength)
        return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const bool separator = i == 4 || i == 7 || i == 13 || i == 16;
        if (i == 10 ? c != '_' : separator ? c != '-' : (c < '0' || c > '9'))
            return false;
    }
    return true;
}

bool AllDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The stamp's fields: year, month, day, hour, minute, second.
struct StampFields {
    int year, month, day, hour, minute, second;
};

StampFields FieldsOf(const std::string& stamp) {
    const auto at = [&](std::size_t from, std::size_t length) {
        int value = 0;
        std::from_chars(stamp.data() + from, stamp.data() + from + length, value);
        return value;
    };
    return {at(0, 4), at(5, 2), at(8, 2), at(11, 2), at(14, 2), at(17, 2)};
}

std::string StampText(const char* format, int year, int month, int day, int hour, int minute,
                      int second) {
    char text[96];
    std::snprintf(text, sizeof text, format, year, month, day, hour, minute, second);
    return text;
}

// "2026-12-16_15-01-06" for the UTC time of `moment`.
std::string UtcStamp(Clock::TimePoint moment) {
    using namespace std::chrono;
    const sys_seconds seconds = floor<std::chrono::seconds>(moment);
    const sys_days day = floor<days>(seconds);
    const year_month_day date(day);
    const hh_mm_ss<std::chrono::seconds> time(seconds - day);
    return StampText(
        "%04d-%02d-%02d_%02d-%02d-%02d", int(date.year()), static_cast<int>(unsigned(date.month())),
        static_cast<int>(unsigned(date.day())), static_cast<int>(time.hours().count()),
        static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
}

// True when the file at `path` holds an erased area; false also when it cannot be read.
bool HoldsErasedArea(const std::string& path) {
    try {
        std::ifstream in(PathFromUtf8(path), std::ios::binary);
        if (!in)
            return false;
        std::vector<std::uint8_t> chunk(64 * 1024);
        std::size_t total = 0;
        while (in) {
            in.read(reinterpret_cast<char*>(chunk.data()),
                    static_cast<std::streamsize>(chunk.size()));
            const auto got = static_cast<std::size_t>(in.gcount());
            if (got > 0 && !IsErasedArea(std::span<const std::uint8_t>(chunk.data(), got)))
                return false;
            total += got;
        }
        return in.eof() && total > 0;
    } catch (const std::exception&) {
        return false;
    }
}

// What a file named like a backup is to the folder.
enum class FileKind {
    Other,  // anything else: left alone and ignored
    Backup, // a backup that can be put back
    Erased, // an erased picture area an earlier version kept
};

FileKind KindOf(const std::string& path, std::uint64_t size) {
    try {
        std::ifstream in(PathFromUtf8(path), std::ios::binary);
        if (!in)
            return FileKind::Other;
        std::array<std::uint8_t, SplashHeader::kSize> header{};
        in.read(reinterpret_cast<char*>(header.data()),
                static_cast<std::streamsize>(header.size()));
        if (static_cast<std::size_t>(in.gcount()) == header.size()) {
            if (const std::uint32_t format = SplashImageFormat(header); format != 0)
                return BackupImageLength(format, size) != 0 ? FileKind::Backup : FileKind::Other;
        }
        const bool imageLength = size == SplashImageSize(kPixelFormat18Bit) ||
                                 size == SplashImageSize(kPixelFormat16Bit);
        return imageLength && HoldsErasedArea(path) ? FileKind::Erased : FileKind::Other;
    } catch (const std::exception&) {
        return FileKind::Other;
    }
}

// True when the file at `path` holds exactly `bytes`.
bool HoldsBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
    try {
        std::ifstream in(PathFromUtf8(path), std::ios::binary);
        if (!in)
            return false;
        std::vector<std::uint8_t> chunk(64 * 1024);
        for (std::size_t done = 0; done < bytes.size();) {
            const std::size_t want = std::min(chunk.size(), bytes.size() - done);
            in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(want));
            if (static_cast<std::size_t>(in.gcount()) != want ||
                !std::equal(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(want),
                            bytes.begin() + static_cast<std::ptrdiff_t>(done)))
                return false;
            done += want;
        }
        return in.peek() == std::ifstream::traits_type::eof();
    } catch (const std::exception&) {
        return false;
    }
}

// True for the name of a save's temporary file: a backup's name, ".tmp" and digits.
bool IsTemporaryName(const std::string& fileName) {
    const std::size_t mark = fileName.rfind(kTemporaryMark);
    if (mark == std::string::npos)
        return false;
    const std::string_view digits =
        std::string_view(fileName).substr(mark + sizeof kTemporaryMark - 1);
    return !digits.empty() && digits.size() <= 9 && AllDigits(digits) &&
           ParseBackupName(fileName.substr(0, mark)).has_value();
}

// Makes `folder` and the folders above it that are missing, each for this user alone, and
// closes `folder` to others when an earlier version left it open. "" or the reason.
std::string MakePrivateFolder(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
        if (fs::exists(p, error) || error)
            break;
        missing.push_back(p);
        if (p == p.parent_path())
            break;
    }
    if (error)
        return error.message();
    for (auto p = missing.rbegin(); p != missing.rend(); ++p) {
        fs::create_directory(*p, error);
        if (error)
            return error.message();
        std::error_code modeError;
        fs::permissions(*p, fs::perms::owner_all, fs::perm_options::replace, modeError);
    }
    std::error_code modeError;
    const fs::file_status status = fs::status(folder, modeError);
    if (!modeError && fs::is_directory(status) &&
        (status.permissions() & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none)
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, modeError);
    return {};
}

BackupSaveResult Failed(std::string problem) {
    BackupSaveResult failed;
    failed.problem = std::move(problem);
    return failed;
}

// For each type without a backup marked first, the oldest of its older-named backups that
// holds a picture is its first. `entries` is sorted by type, oldest first.
void MarkFirsts(std::vector<BackupEntry>& entries) {
    std::map<std::uint32_t, bool> marked;
    for (const BackupEntry& e : entries)
        marked[e.name.writerType] = marked[e.name.writerType] || e.name.first;
    for (BackupEntry& e : entries) {
        e.first = e.name.first;
        bool& done = marked[e.name.writerType];
        if (!done && e.name.localTime && !e.erased) {
            e.first = true;
            done = true;
        }
    }
}

} // namespace

std::string FormatBackupName(const BackupName& name) {
    std::string text = kPrefix + std::to_string(name.writerType) + "_";
    if (name.localTime) {
        text += name.stamp;
        if (name.count > 1)
            text += "_" + std::to_string(name.count);
        return text + kExtension;
    }
    const std::string sequence = std::to_string(name.sequence);
    if (sequence.size() < kSequenceDigits)
        text.append(kSequenceDigits - sequence.size(), '0');
    text += sequence + "_" + name.stamp + "Z";
    if (name.first)
        text += kFirstMark;
    return text + kExtension;
}

std::optional<BackupName> ParseBackupName(const std::string& fileName) {
    std::string_view s = fileName;
    const std::string_view prefix = kPrefix;
    const std::string_view extension = kExtension;
    if (!s.starts_with(prefix) || !s.ends_with(extension))
        return std::nullopt;
    s.remove_prefix(prefix.size());
    s.remove_suffix(extension.size());
    BackupName name;
    const std::size_t typeEnd = s.find('_');
    if (typeEnd == std::string_view::npos || !AllDigits(s.substr(0, typeEnd)) ||
        (typeEnd > 1 && s[0] == '0') || !ParseNumber(s.substr(0, typeEnd), name.writerType))
        return std::nullopt;
    s.remove_prefix(typeEnd + 1);

    if (s.size() >= kStampLength && IsStamp(s.substr(0, kStampLength))) {
        // An older name: the local time, and a count after it for later ones in that second.
        name.localTime = true;
        name.stamp = std::string(s.substr(0, kStampLength));
        s.remove_prefix(kStampLength);
        if (!s.empty()) {
            const std::string_view count = s.substr(1);
            if (s[0] != '_' || !AllDigits(count) || count[0] == '0' ||
                !ParseNumber(count, name.count) || name.count < 2)
                return std::nullopt;
        }
        return name;
    }

    const std::size_t sequenceEnd = s.find('_');
    if (sequenceEnd == std::string_view::npos || sequenceEnd < kSequenceDigits ||
        sequenceEnd > kMaxSequenceDigits || !AllDigits(s.substr(0, sequenceEnd)) ||
        !ParseNumber(s.substr(0, sequenceEnd), name.sequence) || name.sequence == 0 ||
        name.sequence > kMaxSequence)
        return std::nullopt;
    s.remove_prefix(sequenceEnd + 1);
    if (s.size() < kStampLength + 1 || !IsStamp(s.substr(0, kStampLength)) ||
        s[kStampLength] != 'Z')
        return std::nullopt;
    name.stamp = std::string(s.substr(0, kStampLength));
    s.remove_prefix(kStampLength + 1);
    if (s == kFirstMark)
        name.first = true;
    else if (!s.empty())
        return std::nullopt;
    // Exactly the name it would be written as (no extra leading zeros).
    if (FormatBackupName(name) != fileName)
        return std::nullopt;
    return name;
}

std::string BackupDateText(const BackupName& name) {
    if (name.stamp.size() != kStampLength)
        return {};
    const StampFields f = FieldsOf(name.stamp);
    if (name.localTime)
        return StampText("%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute,
                         f.second);
    using namespace std::chrono;
    const sys_days day = year_month_day(year(f.year), month(static_cast<unsigned>(f.month)),
                                        std::chrono::day(static_cast<unsigned>(f.day)));
    const sys_seconds moment =
        day + hours(f.hour) + minutes(f.minute) + std::chrono::seconds(f.second);
    std::tm local{};
    if (!ToLocalTime(system_clock::to_time_t(moment), local))
        return StampText("%04d-%02d-%02d %02d:%02d:%02d UTC", f.year, f.month, f.day, f.hour,
                         f.minute, f.second);
    return StampText("%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

bool MadeBefore(const BackupName& a, const BackupName& b) {
    if (a.localTime != b.localTime)
        return a.localTime;
    if (a.localTime)
        return std::tie(a.stamp, a.count) < std::tie(b.stamp, b.count);
    // The same number twice (two processes at once): the time, then the first one first.
    return std::make_tuple(a.sequence, a.stamp, !a.first) <
           std::make_tuple(b.sequence, b.stamp, !b.first);
}

bool IsErasedArea(std::span<const std::uint8_t> bytes) {
    return !bytes.empty() &&
           std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

std::size_t ErasedSpanLength(std::size_t imageLength) {
    return (imageLength + (kEraseUnit - 1)) / kEraseUnit * kEraseUnit;
}

std::span<const std::uint8_t> BackupBytes(std::span<const std::uint8_t> span,
                                          std::size_t imageLength) {
    if (span.size() <= imageLength || !IsErasedArea(span.subspan(imageLength)))
        return span;
    return span.first(imageLength);
}

std::size_t BackupImageLength(std::uint32_t pixelFormat, std::uint64_t length) {
    const std::size_t image = SplashImageSize(pixelFormat);
    if (image != 0 && (length == image || length == ErasedSpanLength(image)))
        return image;
    return 0;
}

BackupFolder::BackupFolder(std::string folder, SaveNew save, Clock& clock)
    : folder_(std::move(folder)), save_(std::move(save)), clock_(clock) {}

std::string BackupFolder::PathOf(const std::string& fileName) const {
    return Utf8FromPath(PathFromUtf8(folder_) / PathFromUtf8(fileName));
}

std::vector<BackupEntry> BackupFolder::Entries() const {
    std::vector<BackupEntry> entries;
    std::error_code error;
    std::filesystem::directory_iterator it(PathFromUtf8(folder_), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        // A name that is no UTF-8 is no backup of ours.
        try {
            const std::string fileName = Utf8FromPath(it->path().filename());
            if (const std::optional<BackupName> name = ParseBackupName(fileName)) {
                std::error_code sizeError;
                const std::uint64_t size = it->file_size(sizeError);
                if (sizeError)
                    continue;
                BackupEntry entry{PathOf(fileName), *name, false, false, size};
                // Only backups count; earlier versions also kept erased areas. (A backup's
                // header shows what it is, so this reads little.)
                const FileKind kind = KindOf(entry.path, size);
                if (kind == FileKind::Other)
                    continue;
                entry.erased = kind == FileKind::Erased;
                entries.push_back(std::move(entry));
            }
        } catch (const std::exception&) {
        }
    }
    std::sort(entries.begin(), entries.end(), [](const BackupEntry& a, const BackupEntry& b) {
        if (a.name.writerType != b.name.writerType)
            return a.name.writerType < b.name.writerType;
        return MadeBefore(a.name, b.name);
    });
    MarkFirsts(entries);
    return entries;
}

std::vector<BackupEntry> BackupFolder::List(std::optional<std::uint32_t> writerType) const {
    try {
        std::vector<BackupEntry> entries = Entries();
        if (writerType)
            std::erase_if(entries,
                          [&](const BackupEntry& e) { return e.name.writerType != *writerType; });
        return entries;
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<std::string> BackupFolder::Backups(std::uint32_t writerType) const {
    std::vector<std::string> paths;
    for (const BackupEntry& e : List(writerType))
        paths.push_back(e.path);
    return paths;
}

std::string BackupFolder::Newest(std::uint32_t writerType) const {
    const std::vector<std::string> paths = Backups(writerType);
    return paths.empty() ? std::string() : paths.back();
}

BackupSaveResult BackupFolder::Save(std::uint32_t writerType, std::span<const std::uint8_t> image,
                                    const std::string& spare) {
    // A folder name the file system calls cannot take is a problem like any other.
    try {
        return SaveAndPrune(writerType, image, spare);
    } catch (const std::exception& e) {
        return Failed(e.what());
    }
}

BackupSaveResult BackupFolder::SaveAndPrune(std::uint32_t writerType,
                                            std::span<const std::uint8_t> image,
                                            const std::string& spare) {
    if (IsErasedArea(image)) {
        BackupSaveResult nothing;
        nothing.erased = true;
        return nothing;
    }
    if (folder_.empty())
        return Failed("there is no folder for backups");
    if (const std::string problem = MakePrivateFolder(PathFromUtf8(folder_)); !problem.empty())
        return Failed("cannot make the folder " + folder_ + ": " + problem);
    RemoveOldTemporaries();

    // The next number after every backup's in the folder; the type's first when it has
    // none. A backup that holds these very bytes becomes the newest instead of a copy.
    BackupName name;
    name.writerType = writerType;
    name.stamp = UtcStamp(clock_.Now());
    name.first = true;
    const std::vector<BackupEntry> entries = Entries();
    const BackupEntry* same = nullptr;
    for (const BackupEntry& e : entries) {
        if (!e.name.localTime)
            name.sequence = std::max(name.sequence, e.name.sequence);
        if (e.name.writerType != writerType)
            continue;
        if (e.first)
            name.first = false;
        if (same == nullptr && !e.erased && e.size == image.size() && HoldsBytes(e.path, image))
            same = &e;
    }
    if (same != nullptr && same->first)
        name.first = true;
    // Taken names (another process saving at the same moment) move on to the next number.
    std::string path;
    for (int attempt = 0;; ++attempt) {
        if (attempt >= 1000)
            return Failed("too many backups are being made at once in " + folder_);
        if (name.sequence >= kMaxSequence)
            return Failed("every backup number has been used in " + folder_);
        ++name.sequence;
        path = PathOf(FormatBackupName(name));
        bool nameTaken = false;
        const std::string problem = save_(path, image, nameTaken);
        if (problem.empty())
            break;
        if (!nameTaken)
            return Failed("cannot write " + path + ": " + problem);
    }
    BackupSaveResult saved;
    saved.path = path;
    if (same != nullptr) {
        // The picture is kept once, under its new number.
        std::error_code removeError;
        std::filesystem::remove(PathFromUtf8(same->path), removeError);
        saved.moved = same->path;
    }
    Prune(writerType, spare);
    return saved;
}

void BackupFolder::RemoveOldTemporaries() {
    const Clock::TimePoint limit = clock_.Now() - kTemporaryAge;
    std::vector<std::filesystem::path> old;
    std::error_code error;
    std::filesystem::directory_iterator it(PathFromUtf8(folder_), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        try {
            std::error_code fileError;
            if (!it->is_regular_file(fileError) ||
                !IsTemporaryName(Utf8FromPath(it->path().filename())))
                continue;
            const auto written = it->last_write_time(fileError);
            if (!fileError && std::chrono::file_clock::to_sys(written) < limit)
                old.push_back(it->path());
        } catch (const std::exception&) {
        }
    }
    for (const std::filesystem::path& path : old) {
        std::error_code removeError;
        std::filesystem::remove(path, removeError);
    }
}

void BackupFolder::Prune(std::uint32_t writerType, const std::string& spare) const {
    std::vector<std::string> remove;
    std::vector<const BackupEntry*> kept;
    const std::vector<BackupEntry> entries = List(writerType);
    for (const BackupEntry& e : entries) {
        if (e.first)
            continue;
        // An erased area (kept by an earlier version) is no picture: it goes.
        if (e.erased)
            remove.push_back(e.path);
        else
            kept.push_back(&e);
    }
    // Everything older than the newest ones kept.
    for (std::size_t i = 0; i + kNewestBackupsKept < kept.size(); ++i)
        remove.push_back(kept[i]->path);
    for (const std::string& path : remove) {
        std::error_code sameError;
        if (!spare.empty() &&
            (path == spare ||
             std::filesystem::equivalent(PathFromUtf8(path), PathFromUtf8(spare), sameError)))
            continue;
        std::error_code removeError;
        std::filesystem::remove(PathFromUtf8(path), removeError);
    }
}

} // namespace glintwell
