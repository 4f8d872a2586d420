#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "PictureDecoder.h"

namespace glintwell {

// One picture file, open for reading. Each platform provides its own: only an existing
// file that is not a folder, a device or a pipe is opened, and a file that another
// program holds may be refused.
class PictureFile {
public:
    virtual ~PictureFile() = default;

    // Opens `name` for reading; false when it cannot be opened (the file stays closed).
    // Opening while open closes the previous file first.
    virtual bool Open(const std::string& name) = 0;
    // Why the last Open failed, a phrase for the user ("there is no file of that name");
    // "" when it did not fail or the platform cannot tell.
    virtual std::string OpenFailure() const { return {}; }
    // The open file's length in bytes; false on an error of the system.
    virtual bool Length(std::uint64_t& length) = 0;
    // Reads up to `count` bytes into `buffer`; the count read, short only at the end of
    // the file or on an error of the system.
    virtual std::size_t Read(std::uint8_t* buffer, std::size_t count) = 0;
    // Closes the file; does nothing when it is closed.
    virtual void Close() = 0;
    // The platform's decoders for the pictures our own decoder does not read (JPEGs that
    // are not baseline, PNGs); null where there are none, and only our own decoder is used.
    virtual const PictureDecoders* Decoders() const { return nullptr; }
};

} // namespace glintwell
