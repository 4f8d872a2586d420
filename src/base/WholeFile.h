#pragma once

// A whole file read into memory at once, by its UTF-8 path: for the files the program reads
// whole (recordings, logs, the files a replay sends).

#include <cstddef>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "Utf8Path.h"

namespace glintwell {

// Reads the regular file at `path` into `text`, at most `limit` bytes of it; "" when it was
// read to its end, else why not. Anything but a regular file (a device, a pipe, a folder) is
// refused before it is opened, and a file longer than `limit` is not read on.
inline std::string ReadRegularFile(const std::string& path, std::string& text, std::size_t limit) {
    text.clear();
    try {
        const std::filesystem::path file = PathFromUtf8(path);
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(file, error);
        if (error)
            return error.message();
        if (!std::filesystem::is_regular_file(status))
            return "not a regular file";
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return "cannot be opened";
        constexpr std::size_t kChunk = std::size_t{1} << 16;
        while (in) {
            const std::size_t had = text.size();
            if (had > limit)
                return "longer than " + std::to_string(limit) + " bytes";
            text.resize(had + kChunk);
            in.read(text.data() + had, static_cast<std::streamsize>(kChunk));
            text.resize(had + static_cast<std::size_t>(in.gcount()));
        }
        if (in.bad())
            return "a read failed";
        if (text.size() > limit)
            return "longer than " + std::to_string(limit) + " bytes";
        return {};
    } catch (const std::exception&) {
        return "not a usable name, or no memory for it";
    }
}

// The same for a file of any length; false when it cannot be read.
inline bool ReadWholeFile(const std::string& path, std::string& text) {
    return ReadRegularFile(path, text, text.max_size() - 1).empty();
}

} // namespace glintwell
