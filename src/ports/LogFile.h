#pragma once

#include <string>
#include <string_view>

namespace glintwell {

// The activity log's file. Each platform provides its own: opened for appending and
// created when missing, held exclusively while open (another holder makes the open fail),
// bytes written as they are and on the disk when Append returns.
class LogFile {
public:
    virtual ~LogFile() = default;

    // Opens `path` for appending; false when it cannot be opened or is held elsewhere.
    virtual bool Open(const std::string& path) = 0;
    // Appends all of `bytes` and flushes them to the disk; false on an error.
    virtual bool Append(std::string_view bytes) = 0;
    // Closes the file; does nothing when it is closed.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
};

} // namespace glintwell
