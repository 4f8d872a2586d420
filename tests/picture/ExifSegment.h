#pragma once

// Exif application segments for the tests: a small first directory holding the
// orientation among two other tags, in either byte order, and ways to damage it.

#include <cstdint>
#include <vector>

#include "JpegFixture.h"

namespace glintwell::test {

struct ExifSpec {
    std::uint16_t orientation = 6;
    bool big_endian = false;
    std::uint16_t type = 3; // SHORT
    std::uint32_t count = 1;
    std::uint32_t directory = 8; // offset of the first directory in the TIFF data
    std::uint16_t entries = 3;
    std::size_t cut_to = 0;      // TIFF data cut to this many bytes (0: whole)
    std::uint8_t order_mark = 0; // replaces both byte-order letters when not 0
    std::uint16_t magic = 42;
    bool exif_zeros = true; // "Exif" followed by two zero bytes
};

// The TIFF data: header, a directory of image width, orientation and resolution, the
// resolution's value.
inline Bytes ExifTiff(const ExifSpec& s) {
    Bytes t;
    auto u16 = [&](std::uint32_t v) {
        if (s.big_endian) {
            t.push_back(static_cast<std::uint8_t>(v >> 8));
            t.push_back(static_cast<std::uint8_t>(v));
        } else {
            t.push_back(static_cast<std::uint8_t>(v));
            t.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    };
    auto u32 = [&](std::uint32_t v) {
        if (s.big_endian) {
            u16(v >> 16);
            u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF);
            u16(v >> 16);
        }
    };
    const std::uint8_t mark = s.order_mark ? s.order_mark : (s.big_endian ? 'M' : 'I');
    t.push_back(mark);
    t.push_back(mark);
    u16(s.magic);
    u32(s.directory);
    u16(s.entries);
    u16(0x0100); // image width: SHORT 37
    u16(3);
    u32(1);
    u16(37);
    u16(0);
    u16(274); // orientation
    u16(s.type);
    u32(s.count);
    u16(s.orientation);
    u16(0);
    u16(0x011A); // horizontal resolution: RATIONAL at offset 50
    u16(5);
    u32(1);
    u32(50);
    u32(0); // no next directory
    u32(72);
    u32(1);
    if (s.cut_to != 0 && s.cut_to < t.size()) {
        t.resize(s.cut_to);
    }
    return t;
}

inline Bytes ExifSegment(const ExifSpec& s) {
    Bytes body = {'E', 'x', 'i', 'f', 0, static_cast<std::uint8_t>(s.exif_zeros ? 0 : 'x')};
    body += ExifTiff(s);
    return Segment(0xE1, body);
}

// `jpeg` with `segment` right after its start-of-image marker.
inline Bytes WithSegment(const Bytes& jpeg, const Bytes& segment) {
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out += segment;
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

} // namespace glintwell::test
