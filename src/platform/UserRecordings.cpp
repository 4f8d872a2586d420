// The user's recordings folder on every platform; only its place differs (BackupsFolder).

#include "UserRecordings.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "LocalTime.h"
#include "SystemFiles.h"
#include "UserBackups.h"
#include "Utf8Path.h"

namespace glintwell::platform {
namespace {

bool IsRecordingName(const std::string& name) {
    return name.size() > 6 && name.ends_with(".jsonl");
}

// The names: "<date>-<time>-<job>.jsonl", and for the second and later job within the same
// second "<date>-<time>-<n>-<job>.jsonl", n counting up from 1.
constexpr std::size_t kStampLength = 15; // "20260704-130509"

std::size_t SequenceOf(const std::string& name) {
    std::size_t n = 0;
    std::size_t i = kStampLength + 1;
    if (name.size() <= i || name[kStampLength] != '-')
        return 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && n < 100000; ++i)
        n = n * 10 + static_cast<std::size_t>(name[i] - '0');
    return i > kStampLength + 1 && i < name.size() && name[i] == '-' ? n : 0;
}

// In the order the jobs ran: by date and time, then by the count within the second.
bool RanBefore(const std::string& a, const std::string& b) {
    const std::string_view stampA = std::string_view(a).substr(0, kStampLength);
    const std::string_view stampB = std::string_view(b).substr(0, kStampLength);
    if (stampA != stampB)
        return stampA < stampB;
    if (SequenceOf(a) != SequenceOf(b))
        return SequenceOf(a) < SequenceOf(b);
    return a < b;
}

} // namespace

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

std::vector<std::string> Recordings(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(PathFromUtf8(folder), error), end;
         !error && it != end; it.increment(error)) {
        const std::string name = Utf8FromPath(it->path().filename());
        if (IsRecordingName(name) && it->is_regular_file(error))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), RanBefore);
    std::vector<std::string> paths;
    for (const std::string& name : names)
        paths.push_back(Utf8FromPath(PathFromUtf8(folder) / PathFromUtf8(name)));
    return paths;
}

std::string SaveRecording(const std::string& folder, const std::string& job,
                          const std::string& text, Clock& clock, std::string& problem) {
    if (folder.empty()) {
        problem = "the system names no folder for recordings";
        return {};
    }
    std::error_code error;
    std::filesystem::create_directories(PathFromUtf8(folder), error);
    if (error) {
        problem = "cannot make the folder " + folder + ": " + error.message();
        return {};
    }
    const std::time_t now = std::chrono::system_clock::to_time_t(clock.Now());
    std::tm local{};
    ToLocalTime(now, local);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // Two jobs within one second get names in the order they ran: the count goes on from
    // the highest one kept of that second, never back to a name removed meanwhile.
    std::size_t first = 0;
    for (const std::string& kept : Recordings(folder)) {
        const std::string name = Utf8FromPath(PathFromUtf8(kept).filename());
        if (name.starts_with(stamp))
            first = std::max(first, SequenceOf(name) + 1);
    }
    std::string path;
    for (std::size_t n = first; n < first + 100; ++n) {
        const std::string name =
            std::string(stamp) + (n == 0 ? "" : "-" + std::to_string(n)) + "-" + job + ".jsonl";
        const std::filesystem::path candidate = PathFromUtf8(folder) / name;
        if (!std::filesystem::exists(candidate, error)) {
            path = Utf8FromPath(candidate);
            break;
        }
    }
    if (path.empty()) {
        problem = "no free name in " + folder;
        return {};
    }
    problem = SaveFileWhole(
        path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    if (!problem.empty())
        return {};
    std::vector<std::string> all = Recordings(folder);
    for (std::size_t i = 0; i + kRecordingsKept < all.size(); ++i)
        std::filesystem::remove(PathFromUtf8(all[i]), error);
    return path;
}

} // namespace glintwell::platform
