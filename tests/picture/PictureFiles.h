#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace glintwell::testing {

// The folder of the committed JPEG fixtures (set by the build).
inline std::filesystem::path FixtureDir() {
    return GLINTWELL_FIXTURE_DIR;
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The regular files directly in `dir`, sorted by name ("" when the folder is missing).
inline std::vector<std::string> FilesIn(const std::filesystem::path& dir,
                                        const std::string& extension = ".jpg") {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.is_regular_file() && (extension.empty() || entry.path().extension() == extension))
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A test name made of letters, digits and underscores.
inline std::string TestNameOf(const std::string& file) {
    std::string name = std::filesystem::path(file).stem().string();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name.empty() ? "unnamed" : name;
}

} // namespace glintwell::testing
