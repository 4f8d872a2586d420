#include "BackupFolder.h"

#include <algorithm>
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
#include "Utf8Path.h"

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
constexpr std::size_t kMaxSequenceDigits = 19;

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
        !ParseNumber(s.substr(0, sequenceEnd), name.sequence))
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
                BackupEntry entry{PathOf(fileName), *name, false, false};
                // Earlier versions kept erased areas. (A picture shows at its first bytes
                // that it is none, so this reads little.)
                entry.erased = HoldsErasedArea(entry.path);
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
        return {{}, e.what()};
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
        return {{}, "there is no folder for backups"};
    std::error_code error;
    std::filesystem::create_directories(PathFromUtf8(folder_), error);
    if (error)
        return {{}, "cannot make the folder " + folder_ + ": " + error.message()};

    // The next number after every one in the folder; the type's first when it has none.
    BackupName name;
    name.writerType = writerType;
    name.stamp = UtcStamp(clock_.Now());
    name.first = true;
    for (const BackupEntry& e : Entries()) {
        if (!e.name.localTime)
            name.sequence = std::max(name.sequence, e.name.sequence);
        if (e.first && e.name.writerType == writerType)
            name.first = false;
    }
    // Taken names (another process saving at the same moment) move on to the next number.
    std::string path;
    for (int attempt = 0;; ++attempt) {
        if (attempt >= 1000)
            return {{}, "too many backups are being made at once in " + folder_};
        ++name.sequence;
        path = PathOf(FormatBackupName(name));
        bool nameTaken = false;
        const std::string problem = save_(path, image, nameTaken);
        if (problem.empty())
            break;
        if (!nameTaken)
            return {{}, "cannot write " + path + ": " + problem};
    }
    Prune(writerType, spare);
    return {path, {}};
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
