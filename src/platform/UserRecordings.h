#pragma once

// Where the recordings of the last jobs' exchanges with the writer are kept: beside the
// backups, in the user's data folder ($XDG_DATA_HOME/glintwell/recordings on Linux,
// %LOCALAPPDATA%\Glintwell\Recordings on Windows); a simulated writer's in its own
// "simulated" folder below, so that trying the program never pushes a real writer's
// recordings out. The newest kRecordingsKept are kept.

#include <cstddef>
#include <string>
#include <vector>

#include "Clock.h"

namespace glintwell::platform {

inline constexpr std::size_t kRecordingsKept = 5;

// The folder's path, not created here; "" when the system names no place for it.
std::string RecordingsFolder(bool simulatedWriter = false);

// Saves a job's recording ("identify", "load" or "restore") as
// "<sequence>_<UTC date and time>Z_<job>.jsonl", the sequence number the next after the
// highest kept, the time the one `clock` gives; the folder and the file are the user's alone.
// Then removes all but the newest kRecordingsKept of the folder's recordings: files with
// other names are not this program's and are left alone. Returns the path, or "" with
// `problem` set.
std::string SaveRecording(const std::string& folder, const std::string& job,
                          const std::string& text, Clock& clock, std::string& problem);

// Makes `folder` and the folders above it that are missing, each for this user alone (0700
// on Linux), as the recordings' folders are made; "" or why not.
std::string MakePrivateFolder(const std::string& folder);

// True for a recording's file name (also an earlier version's "<local time>-<job>.jsonl").
bool IsRecordingName(const std::string& fileName);

// The recordings in `folder`, oldest first (full paths): regular files with a recording's
// name only.
std::vector<std::string> Recordings(const std::string& folder);

} // namespace glintwell::platform
