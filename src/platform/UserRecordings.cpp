// The user's recordings folder on every platform; only its place differs (BackupsFolder).

#include "UserRecordings.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <tuple>

#include "SystemFiles.h"
#include "UserBackups.h"
#include "Utf8Path.h"

namespace glintwell::platform {
namespace {

// The names: "<sequence>_<UTC date and time>Z_<job>.jsonl", the sequence number at least six
// digits ("000042_2026-12-18_09-13-17Z_load.jsonl"). Earlier versions named a recording by
// the local time alone, "<date>-<time>[-<n>]-<job>.jsonl"; those still count, before every
// numbered one. Nothing else in the folder is ours.
constexpr std::size_t kSequenceDigits = 6;
constexpr std::size_t kSequenceDigitsMost = 9; // more cannot be a number this program made
constexpr std::string_view kExtension = ".jsonl";
// ParseName and SaveRecording share this list, so a recording saved for a job is also recognised
// when the folder is listed and pruned.
constexpr std::string_view kJobs[] = {"identify", "load", "restore"};

struct RecordingName {
    bool localTime = false;      // an earlier version's name
    std::uint64_t sequence = 0;  // numbered names, or the count within the second
    std::string stamp;
};

bool AllDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Callers have already checked for digits only, nine at most, so the sum cannot overflow.
std::uint64_t NumberOf(std::string_view digits) {
    std::uint64_t n = 0;
    for (const char c : digits)
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    return n;
}

// "2026-12-18_09-13-17Z"
bool IsUtcStamp(std::string_view s) {
    constexpr std::string_view shape = "0000-00-00_00-00-00Z";
    if (s.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A '0' in the shape stands for any digit; other characters must match. Only the form is
        // checked, so a month of 99 passes.
        if (shape[i] == '0' ? !(s[i] >= '0' && s[i] <= '9') : s[i] != shape[i])
            return false;
    }
    return true;
}

std::optional<RecordingName> ParseName(std::string_view s) {
    if (!s.ends_with(kExtension))
        return std::nullopt;
    s.remove_suffix(kExtension.size());
    // The last separator tells the two forms apart, '_' for a numbered name and '-' for a
    // local-time one, which works because no job name contains either.
    const std::size_t jobStart = s.find_last_of("_-");
    if (jobStart == std::string_view::npos ||
        std::find(std::begin(kJobs), std::end(kJobs), s.substr(jobStart + 1)) == std::end(kJobs))
        return std::nullopt;
    const bool numbered = s[jobStart] == '_';
    s = s.substr(0, jobStart);
    RecordingName name;
    if (numbered) {
        const std::size_t end = s.find('_');
        if (end == std::string_view::npos)
            return std::nullopt;
        const std::string_view sequence = s.substr(0, end);
        // Beyond six digits a leading zero is refused, so each number has one spelling: "1000000"
        // passes, "0000042" does not.
        if (sequence.size() < kSequenceDigits || sequence.size() > kSequenceDigitsMost ||
            !AllDigits(sequence) || (sequence.size() > kSequenceDigits && sequence[0] == '0') ||
            !IsUtcStamp(s.substr(end + 1)))
            return std::nullopt;
        name.sequence = NumberOf(sequence);
        name.stamp = std::string(s.substr(end + 1));
        return name;
    }
    // "20260704-130509" or "20260704-130509-2"
    if (s.size() < 15 || !AllDigits(s.substr(0, 8)) || s[8] != '-' || !AllDigits(s.substr(9, 6)))
        return std::nullopt;
    name.localTime = true;
    name.stamp = std::string(s.substr(0, 15));
    if (s.size() > 15) {
        const std::string_view count = s.substr(16);
        // With 16 characters count is empty, and AllDigits must refuse it before count[0] is read.
        if (s[15] != '-' || !AllDigits(count) || count.size() > 5 || count[0] == '0')
            return std::nullopt;
        name.sequence = NumberOf(count);
    }
    return name;
}

// In the order the jobs ran: earlier versions' names first, by their time and count; then
// by the sequence number.
bool RanBefore(const RecordingName& a, const RecordingName& b) {
    // localTime is taken from the opposite sides, so true sorts before false. Numbered names with
    // equal numbers, which two processes saving at once can leave under different jobs or seconds,
    // fall back on the stamp.
    return std::tie(b.localTime, a.sequence, a.stamp) < std::tie(a.localTime, b.sequence, b.stamp);
}

std::string UtcStamp(Clock& clock) {
    const std::time_t now = std::chrono::system_clock::to_time_t(clock.Now());
    std::tm utc{};
#if defined(_WIN32)
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char stamp[32] = {};
    // This must give the form IsUtcStamp accepts, or a saved recording would be neither listed,
    // counted for the next number nor removed.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%SZ", &utc);
    return stamp;
}

struct Kept {
    std::string name;
    RecordingName parts;
};

// A folder that cannot be opened gives an empty list; an error midway ends the walk with what was
// found so far.
std::vector<Kept> KeptRecordings(const std::string& folder) {
    std::vector<Kept> kept;
    std::error_code error;
    for (std::filesystem::directory_iterator it(PathFromUtf8(folder), error), end;
         !error && it != end; it.increment(error)) {
        std::string name;
        try {
            name = Utf8FromPath(it->path().filename());
        } catch (const std::exception&) {
            continue; // not a name of ours
        }
        // A separate error code, because the loop condition tests the other one: a file whose type
        // cannot be read is skipped without ending the walk.
        std::error_code typeError;
        if (const auto parts = ParseName(name); parts && it->is_regular_file(typeError))
            kept.push_back({name, *parts});
    }
    std::sort(kept.begin(), kept.end(),
              [](const Kept& a, const Kept& b) { return RanBefore(a.parts, b.parts); });
    return kept;
}

} // namespace

// The folder made, and kept to the user alone: it and every folder made for it here (the
// recordings folder above a simulated writer's, say).
std::string MakePrivateFolder(const std::string& folder) {
    std::error_code error;
    // The missing folders are collected before anything is created, since afterwards new and old
    // ones look alike. For /a/b/c/d with only /a/b there, the list becomes d, c. The walk stops at
    // the root, which is its own parent.
    std::vector<std::filesystem::path> made{PathFromUtf8(folder)};
    while (made.back().has_relative_path() && made.back().has_parent_path() &&
           !std::filesystem::exists(made.back().parent_path(), error))
        made.push_back(made.back().parent_path());
    std::filesystem::create_directories(made.front(), error);
    if (error)
        return "cannot make the folder " + folder + ": " + error.message();
#if !defined(_WIN32)
    // The requested folder is listed even if it existed before, so its permissions are set again
    // on each call; folders above it that were already there keep theirs.
    for (const std::filesystem::path& path : made) {
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
        if (error)
            return "cannot keep the folder " + Utf8FromPath(path) + " to yourself: " +
                   error.message();
    }
#endif
    return {};
}

std::string RecordingsFolder(bool simulatedWriter) {
    const std::string backups = BackupsFolder();
    if (backups.empty())
        return {};
    const std::filesystem::path data = PathFromUtf8(backups).parent_path();
#if defined(_WIN32)
    std::filesystem::path folder = data / "Recordings";
#else
    std::filesystem::path folder = data / "recordings";
#endif
    if (simulatedWriter)
        folder /= "simulated";
    return Utf8FromPath(folder);
}

bool IsRecordingName(const std::string& fileName) {
    return ParseName(fileName).has_value();
}

std::vector<std::string> Recordings(const std::string& folder) {
    std::vector<std::string> paths;
    for (const Kept& kept : KeptRecordings(folder))
        paths.push_back(Utf8FromPath(PathFromUtf8(folder) / PathFromUtf8(kept.name)));
    return paths;
}

std::string SaveRecording(const std::string& folder, const std::string& job,
                          const std::string& text, Clock& clock, std::string& problem) {
    if (folder.empty()) {
        problem = "the system names no folder for recordings";
        return {};
    }
    if (std::find(std::begin(kJobs), std::end(kJobs), job) == std::end(kJobs)) {
        problem = "no recording is kept of a job named '" + job + "'";
        return {};
    }
    if (problem = MakePrivateFolder(folder); !problem.empty())
        return {};
    // The next number after the highest kept; the clock orders nothing, so a clock set back
    // never makes a new recording look older.
    std::uint64_t next = 1;
    // Pruning removes from the old end, so the highest number stays in the folder to count on
    // from. With no numbered recording there, the first number is 1.
    for (const Kept& kept : KeptRecordings(folder)) {
        if (!kept.parts.localTime)
            next = std::max(next, kept.parts.sequence + 1);
    }
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    std::string path;
    // Each try takes a new number and a fresh stamp. If all 100 names are taken, path stays empty
    // and problem keeps the last save's reason.
    for (int attempt = 0; attempt < 100 && path.empty(); ++attempt, ++next) {
        std::string sequence = std::to_string(next);
        // 999999999 is the last number usable; a tenth digit would make a name ParseName refuses.
        if (sequence.size() > kSequenceDigitsMost) {
            problem = "the recordings in " + folder + " are numbered up to the highest number";
            return {};
        }
        // Pads to six digits: 42 gets four zeros. The min keeps the unsigned subtraction from
        // wrapping when the number is longer, so 1234567 gets none.
        sequence.insert(0, kSequenceDigits - std::min(kSequenceDigits, sequence.size()), '0');
        const std::string candidate = Utf8FromPath(
            PathFromUtf8(folder) / (sequence + "_" + UtcStamp(clock) + "_" + job + ".jsonl"));
        bool nameTaken = false;
        problem = SaveNewPrivateFileWhole(candidate, bytes, nameTaken);
        if (problem.empty())
            path = candidate;
        else if (!nameTaken)
            return {}; // another process took the name: the next number
    }
    if (path.empty())
        return {};
    problem.clear();
    // Listed afresh, so the new file and those other processes saved meanwhile count too.
    const std::vector<Kept> all = KeptRecordings(folder);
    std::error_code error;
    // The limit is added to i rather than subtracted from the size, which would wrap with fewer
    // than five files. With seven kept, indexes 0 and 1, the oldest, go. A failed removal does not
    // fail the save; the file is still there for the next one to try.
    for (std::size_t i = 0; i + kRecordingsKept < all.size(); ++i)
        std::filesystem::remove(PathFromUtf8(folder) / PathFromUtf8(all[i].name), error);
    return path;
}

} // namespace glintwell::platform
