#include "PictureReader.h"

namespace glintwell {
namespace {

// Closes the file however the read ends.
struct CloseAtEnd {
    PictureFile& file;
    ~CloseAtEnd() { file.Close(); }
};

} // namespace

PictureReadResult ReadPictureFile(PictureFile& file, const std::string& name,
                                  BufferAllocator& allocator, PictureBytes& bytes,
                                  const std::function<void()>& beforeRead) {
    bytes = PictureBytes();
    if (!file.Open(name))
        return PictureReadResult::NotOpened;
    const CloseAtEnd closer{file};

    std::uint64_t length = 0;
    if (!file.Length(length))
        return PictureReadResult::ReadFailed; // an error of the system, taken like a short read
    // A file too long to hold is refused like one there is no memory for; it is never cut
    // short to what fits.
    if (length > kMaxPictureBytes)
        return PictureReadResult::NoMemory;
    const auto size = static_cast<std::size_t>(length);
    bytes.data = allocator.Allocate(size);
    if (!bytes.data)
        return PictureReadResult::NoMemory;

    if (beforeRead)
        beforeRead();
    if (file.Read(bytes.data.get(), size) != size) {
        bytes = PictureBytes();
        return PictureReadResult::ReadFailed;
    }
    bytes.size = size;
    return PictureReadResult::Read;
}

} // namespace glintwell
