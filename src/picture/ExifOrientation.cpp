// The Exif orientation reader: walks a JPEG's markers up to the scan, finds the first
// Exif application segment and reads the orientation tag from its first directory.
// Every offset and count is checked against the segment before it is used.

#include "ExifOrientation.h"

#include <cstddef>
#include <cstring>

namespace glintwell {
namespace {

constexpr std::uint16_t kOrientationTag = 274;
constexpr std::uint16_t kShortType = 3;
constexpr std::size_t kEntryBytes = 12;

// The TIFF structure inside the Exif segment, with its byte order; offsets are from its
// first byte, and no read reaches past its last.
class TiffData {
public:
    TiffData(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // False when the header is not a TIFF header in either byte order.
    bool ReadHeader() {
        if (size_ < 8) {
            return false;
        }
        if (data_[0] == 'I' && data_[1] == 'I') {
            little_endian_ = true;
        } else if (data_[0] == 'M' && data_[1] == 'M') {
            little_endian_ = false;
        } else {
            return false;
        }
        return U16(2) == 42;
    }

    Orientation ReadOrientation() const {
        const std::uint64_t directory = U32(4);
        if (directory + 2 > size_) {
            return Orientation::kNormal;
        }
        const std::uint64_t entries = U16(static_cast<std::size_t>(directory));
        // The whole directory must lie inside the segment.
        if (directory + 2 + entries * kEntryBytes > size_) {
            return Orientation::kNormal;
        }
        for (std::uint64_t i = 0; i < entries; ++i) {
            const auto entry = static_cast<std::size_t>(directory + 2 + i * kEntryBytes);
            if (U16(entry) != kOrientationTag) {
                continue;
            }
            // One SHORT value, stored in the entry itself.
            if (U16(entry + 2) != kShortType || U32(entry + 4) != 1) {
                return Orientation::kNormal;
            }
            const std::uint32_t value = U16(entry + 8);
            if (value < 1 || value > 8) {
                return Orientation::kNormal;
            }
            return static_cast<Orientation>(value);
        }
        return Orientation::kNormal;
    }

private:
    // The callers have checked that the bytes lie inside the data.
    std::uint32_t U16(std::size_t at) const {
        const std::uint32_t a = data_[at], b = data_[at + 1];
        return little_endian_ ? a | (b << 8) : (a << 8) | b;
    }
    std::uint32_t U32(std::size_t at) const {
        const std::uint32_t lo = U16(at), hi = U16(at + 2);
        return little_endian_ ? lo | (hi << 16) : (lo << 16) | hi;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    bool little_endian_ = true;
};

// A marker that stands alone, without a length and segment.
bool StandsAlone(std::uint8_t code) {
    return code == 0x01 || (code >= 0xD0 && code <= 0xD8);
}

} // namespace

Orientation ReadExifOrientation(std::span<const std::uint8_t> jpeg) {
    const std::uint8_t* in = jpeg.data();
    const std::size_t size = jpeg.size();
    if (size < 4 || in[0] != 0xFF || in[1] != 0xD8) {
        return Orientation::kNormal;
    }
    static constexpr std::uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    std::size_t p = 2;
    while (p + 1 < size && in[p] == 0xFF) {
        const std::uint8_t code = in[p + 1];
        if (code == 0xFF) {
            ++p; // a fill byte before the marker's code
            continue;
        }
        if (code == 0xDA || code == 0xD9) {
            break; // the scan (or the end) comes before any Exif segment
        }
        if (StandsAlone(code)) {
            p += 2;
            continue;
        }
        if (p + 4 > size) {
            break;
        }
        const std::size_t length = (std::size_t{in[p + 2]} << 8) | in[p + 3];
        const std::size_t end = p + 2 + length;
        if (length < 2 || end > size) {
            break; // a damaged or cut segment: nothing after it can be trusted
        }
        const std::size_t body = p + 4;
        if (code == 0xE1 && end - body >= sizeof kExifHeader &&
            std::memcmp(in + body, kExifHeader, sizeof kExifHeader) == 0) {
            TiffData tiff(in + body + sizeof kExifHeader, end - body - sizeof kExifHeader);
            return tiff.ReadHeader() ? tiff.ReadOrientation() : Orientation::kNormal;
        }
        p = end;
    }
    return Orientation::kNormal;
}

} // namespace glintwell
