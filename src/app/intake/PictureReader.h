#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "BufferAllocator.h"
#include "PictureFile.h"

namespace glintwell {

// Larger files are refused rather than read into memory: no baseline picture a writer
// could show comes anywhere near this.
inline constexpr std::uint64_t kMaxPictureBytes = std::uint64_t{1} << 30;

// A picture file's bytes, read whole.
struct PictureBytes {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
    std::span<const std::uint8_t> Bytes() const { return {data.get(), size}; }
};

enum class PictureReadResult {
    Read,       // all of the file's bytes are in `bytes`
    NotOpened,  // the file could not be opened
    NoMemory,   // no buffer for the file's bytes, or the file is over kMaxPictureBytes
    ReadFailed, // its length could not be read, or fewer bytes came than it holds
};

// Reads the picture file `name` whole into one buffer of the file's length, taken from
// `allocator`. `beforeRead` (when set) runs once the buffer is there, right before the
// bytes are read. The file is closed again in every case.
PictureReadResult ReadPictureFile(PictureFile& file, const std::string& name,
                                  BufferAllocator& allocator, PictureBytes& bytes,
                                  const std::function<void()>& beforeRead = {});

} // namespace glintwell
