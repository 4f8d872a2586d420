#include "BackupFolder.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <tuple>

#include "LocalTime.h"
#include "Utf8Path.h"

namespace glintwell {
namespace {

constexpr char kPrefix[] = "type-";
constexpr char kExtension[] = ".bin";
// "2026-12-16_16-01-06"
constexpr std::size_t kStampLength = 19;

bool ParseNumber(std::string_view text, std::uint32_t& value) {
    if (text.empty() || (text.size() > 1 && text[0] == '0'))
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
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

bool Older(const BackupName& a, const BackupName& b) {
    return std::tie(a.stamp, a.count) < std::tie(b.stamp, b.count);
}

// The backups of one type among `fileNames`, oldest first.
std::vector<std::pair<BackupName, std::string>> OfType(const std::vector<std::string>& fileNames,
                                                       std::uint32_t writerType) {
    std::vector<std::pair<BackupName, std::string>> found;
    for (const std::string& fileName : fileNames) {
        const std::optional<BackupName> name = ParseBackupName(fileName);
        if (name && name->writerType == writerType)
            found.emplace_back(*name, fileName);
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return Older(a.first, b.first); });
    return found;
}

} // namespace

std::string FormatBackupName(const BackupName& name) {
    std::string text = kPrefix + std::to_string(name.writerType) + "_" + name.stamp;
    if (name.count > 1)
        text += "_" + std::to_string(name.count);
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
    if (typeEnd == std::string_view::npos || !ParseNumber(s.substr(0, typeEnd), name.writerType))
        return std::nullopt;
    s.remove_prefix(typeEnd + 1);
    if (s.size() < kStampLength || !IsStamp(s.substr(0, kStampLength)))
        return std::nullopt;
    name.stamp = std::string(s.substr(0, kStampLength));
    s.remove_prefix(kStampLength);
    if (!s.empty()) {
        if (s[0] != '_' || !ParseNumber(s.substr(1), name.count) || name.count < 2)
            return std::nullopt;
    }
    return name;
}

std::string BackupDateText(const BackupName& name) {
    std::string text = name.stamp;
    if (text.size() == kStampLength) {
        text[10] = ' ';
        text[13] = ':';
        text[16] = ':';
    }
    return text;
}

std::vector<std::string> BackupsToRemove(const std::vector<std::string>& fileNames,
                                         std::uint32_t writerType) {
    const auto found = OfType(fileNames, writerType);
    std::vector<std::string> remove;
    // Everything between the first one and the newest ones kept.
    for (std::size_t i = 1; i + kNewestBackupsKept < found.size(); ++i)
        remove.push_back(found[i].second);
    return remove;
}

BackupFolder::BackupFolder(std::string folder, SaveWhole save, Clock& clock)
    : folder_(std::move(folder)), save_(std::move(save)), clock_(clock) {}

std::string BackupFolder::PathOf(const std::string& fileName) const {
    return Utf8FromPath(PathFromUtf8(folder_) / PathFromUtf8(fileName));
}

std::vector<std::string> BackupFolder::FileNames() const {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(PathFromUtf8(folder_), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        // A name that is no UTF-8 is no backup of ours.
        try {
            names.push_back(Utf8FromPath(it->path().filename()));
        } catch (const std::exception&) {
        }
    }
    return names;
}

BackupSaveResult BackupFolder::Save(std::uint32_t writerType, std::span<const std::uint8_t> image) {
    // A folder name the file system calls cannot take is a problem like any other.
    try {
        return SaveAndPrune(writerType, image);
    } catch (const std::exception& e) {
        return {{}, e.what()};
    }
}

BackupSaveResult BackupFolder::SaveAndPrune(std::uint32_t writerType,
                                            std::span<const std::uint8_t> image) {
    if (folder_.empty())
        return {{}, "there is no folder for backups"};
    std::error_code error;
    std::filesystem::create_directories(PathFromUtf8(folder_), error);
    if (error)
        return {{}, "cannot make the folder " + folder_ + ": " + error.message()};

    std::tm local{};
    const std::time_t seconds = std::chrono::system_clock::to_time_t(clock_.Now());
    if (!ToLocalTime(seconds, local))
        return {{}, "the date is unknown"};
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d_%02d-%02d-%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);

    // A name not taken yet.
    BackupName name{writerType, stamp, 1};
    std::string path;
    for (;; ++name.count) {
        path = PathOf(FormatBackupName(name));
        std::error_code existsError;
        if (!std::filesystem::exists(PathFromUtf8(path), existsError) && !existsError)
            break;
        if (name.count >= 1000)
            return {{}, "too many backups made in the same second"};
    }
    if (std::string problem = save_(path, image); !problem.empty())
        return {{}, "cannot write " + path + ": " + problem};

    for (const std::string& old : BackupsToRemove(FileNames(), writerType)) {
        std::error_code removeError;
        std::filesystem::remove(PathFromUtf8(PathOf(old)), removeError);
    }
    return {path, {}};
}

std::vector<std::string> BackupFolder::Backups(std::uint32_t writerType) const {
    std::vector<std::string> paths;
    try {
        for (const auto& [name, fileName] : OfType(FileNames(), writerType))
            paths.push_back(PathOf(fileName));
    } catch (const std::exception&) {
        paths.clear();
    }
    return paths;
}

std::string BackupFolder::Newest(std::uint32_t writerType) const {
    const std::vector<std::string> paths = Backups(writerType);
    return paths.empty() ? std::string() : paths.back();
}

} // namespace glintwell
