// The user's recordings folder on every platform; only its place differs (BackupsFolder).

#include "UserRecordings.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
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
    // The names begin with the date and time: their order is the recordings' order.
    std::sort(names.begin(), names.end());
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
    std::string path;
    // Two jobs within one second get names in the order they ran.
    for (int n = 0; n < 100; ++n) {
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
