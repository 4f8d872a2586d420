#pragma once

// The files the programs use, as this platform gives them.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "LogFile.h"
#include "PictureFile.h"

namespace glintwell::platform {

// A picture file for the Load job and the converter.
std::unique_ptr<PictureFile> NewPictureFile();

// A file for the activity log.
std::unique_ptr<LogFile> NewLogFile();

// The user's Documents folder as the platform names it, never created here; "" when
// there is none.
std::string DocumentsFolder();

// Writes `data` to `path` through a temporary file in the same folder ("NAME.tmp" and up to
// six digits) that replaces the target only when it is complete and on the disk, the new
// name on the disk too (the folder synced, the move written through), so `path` holds either
// its old bytes or all of the new ones. Returns an empty string or the reason for failing.
std::string SaveFileWhole(const std::string& path, std::span<const std::uint8_t> data);
// The same for a new file, readable and writable by this user alone (0600 on Linux; on
// Windows the folder's inherited access applies): never replaces one that is there, even one
// that appears while this writes (two processes saving at once); then sets `nameTaken` and
// fails.
std::string SaveNewFileWhole(const std::string& path, std::span<const std::uint8_t> data,
                             bool& nameTaken);

// The same two for a file that is the user's alone (recordings, problem reports): on Linux
// only its owner may read or write it (0600); on Windows the user's profile folders already
// keep other users out, and the file takes its folder's access rules.
std::string SavePrivateFileWhole(const std::string& path, std::span<const std::uint8_t> data);
std::string SaveNewPrivateFileWhole(const std::string& path, std::span<const std::uint8_t> data,
                                    bool& nameTaken);

} // namespace glintwell::platform
