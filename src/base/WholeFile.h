#pragma once

// A whole file read into memory at once, by its UTF-8 path: for the small text files the
// program reads whole (recordings, logs, the files a replay sends).

#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "Utf8Path.h"

namespace glintwell {

// False when the file cannot be opened or read (`text` then holds what was read, if anything).
inline bool ReadWholeFile(const std::string& path, std::string& text) {
    try {
        std::ifstream in(PathFromUtf8(path), std::ios::binary);
        if (!in)
            return false;
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return !in.bad();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace glintwell
