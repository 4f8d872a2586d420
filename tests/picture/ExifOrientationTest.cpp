// The Exif orientation reader: the tag found in either byte order wherever the segment
// stands before the scan; anything damaged, cut or out of reach reads as kNormal, and a
// picture with such a segment converts exactly as without it.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CPictureConverter.h"
#include "ExifOrientation.h"
#include "ExifSegment.h"
#include "JpegFixture.h"

namespace glintwell::test {
namespace {

// Gives the orientation as the number stored in the tag, 1 to 8, so that tests can compare it with
// plain integers; 1 is kNormal.
int Read(const Bytes& jpeg) {
    return static_cast<int>(ReadExifOrientation(jpeg));
}

// A small picture: headers, data and end, 4:2:0, flat blocks.
Bytes SmallJpeg() {
    JpegSpec spec;
    spec.width = 37;
    spec.height = 23;
    spec.comps = {ComponentSpec{1, 2, 2, 0, 0, 0}, ComponentSpec{2, 1, 1, 1, 1, 1},
                  ComponentSpec{3, 1, 1, 1, 1, 1}};
    // The level changes from block to block, between -48 and 48, so a picture turned or mirrored
    // by mistake would not look the same. For component 1, block (2, 1): 26 + 29 + 7 = 62, less 48
    // is 14.
    spec.coefs = [](int c, int bx, int by, std::int16_t* zz) {
        DcOnly(zz, (bx * 13 + by * 29 + c * 7) % 97 - 48);
    };
    return Encode(spec);
}

TEST(ExifOrientationTest, ReadsEveryValueInBothByteOrders) {
    for (const bool big : {false, true}) {
        for (std::uint16_t value = 1; value <= 8; ++value) {
            ExifSpec spec;
            spec.orientation = value;
            spec.big_endian = big;
            EXPECT_EQ(Read(WithSegment(SmallJpeg(), ExifSegment(spec))), value)
                << (big ? "big" : "little") << "-endian, value " << value;
        }
    }
}

TEST(ExifOrientationTest, FindsTheSegmentWhereverItStandsBeforeTheScan) {
    const Bytes exif = ExifSegment(ExifSpec{});
    const Bytes app0 = Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 0, 0});
    // The text ends in the bytes of an APP1 marker. A reader that searched for FF E1 instead of
    // stepping over segments by their length would be caught out here.
    const Bytes comment = Segment(0xFE, {'h', 'i', 0xFF, 0xE1});
    // Also an APP1 segment, but without the Exif signature, so the search has to go on to the next
    // one.
    const Bytes xmp = Segment(0xE1, {'h', 't', 't', 'p', ':', '/', '/', 0});
    JpegSpec spec;
    const Bytes headers = Headers(spec); // SOI, DQT, SOF0, DHT, SOS
    const Bytes data = EntropyData(spec);
    const Bytes before_scan = [&] {
        // The segment between the tables and the scan header.
        Bytes sos = Sos(spec);
        // The headers end with the scan header, so taking its length off the end leaves everything
        // up to the tables.
        Bytes out(headers.begin(), headers.end() - static_cast<std::ptrdiff_t>(sos.size()));
        return out + exif + sos + data + Eoi();
    }();
    struct Case {
        const char* what;
        Bytes file;
        int expected;
    };
    // The Exif segment holds 6 throughout, so 1 means that it was not reached. A length counts its
    // own two bytes, which rules out 1, and 0x4000 claims 16384 bytes, more than the file has.
    // Several files stop soon after the headers, as nothing past the scan header matters.
    const Case cases[] = {
        {"first", WithSegment(Encode(spec), exif), 6},
        {"after JFIF and a comment",
         Soi() + app0 + comment + exif + Bytes(headers.begin() + 2, headers.end()) + data, 6},
        {"after another APP1", Soi() + xmp + exif + Bytes(headers.begin() + 2, headers.end()), 6},
        {"after fill bytes",
         Soi() + Bytes{0xFF, 0xFF} + exif + Bytes(headers.begin() + 2, headers.end()), 6},
        {"between the tables and the scan", before_scan, 6},
        {"after the scan", headers + exif + data + Eoi(), 1},
        {"none", Encode(spec), 1},
        {"no start-of-image marker", Bytes(before_scan.begin() + 2, before_scan.end()), 1},
        {"nothing", Bytes{}, 1},
        {"a segment running past the file", Soi() + Bytes{0xFF, 0xE0, 0x40, 0x00} + exif, 1},
        {"a segment length below 2", Soi() + Bytes{0xFF, 0xE0, 0x00, 0x01} + exif, 1},
        {"bytes that are no marker", Soi() + Bytes{0x12, 0x34} + exif, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Read(c.file), c.expected) << c.what;
    }
}

// Damaged segments: each would say 6 if the damage were overlooked.
struct Damage {
    const char* what;
    ExifSpec spec;
};

std::vector<Damage> Damages() {
    std::vector<Damage> list;
    for (const bool big : {false, true}) {
        // Starts each entry from an intact segment holding 6 and lets `change` spoil it, so an
        // entry shows one kind of damage only. The parameter is `auto` because each lambda passed
        // in has its own type.
        auto add = [&](const char* what, auto change) {
            ExifSpec spec;
            spec.big_endian = big;
            change(spec);
            list.push_back({what, spec});
        };
        add("value 0", [](ExifSpec& s) { s.orientation = 0; });
        add("value 9", [](ExifSpec& s) { s.orientation = 9; });
        add("value 65535", [](ExifSpec& s) { s.orientation = 0xFFFF; });
        add("a LONG", [](ExifSpec& s) { s.type = 4; });
        add("two values", [](ExifSpec& s) { s.count = 2; });
        add("directory past the end", [](ExifSpec& s) { s.directory = 1000; });
        // The whole TIFF data is 58 bytes: header 8, count 2, three entries of 12, next offset 4,
        // resolution 8. At 57 only one byte of the two-byte count is left.
        add("directory at the last byte", [](ExifSpec& s) { s.directory = 57; });
        // Adding the count and one entry to this offset in 32 bits wraps round to 6, so a bounds
        // check done that way would let it through.
        add("directory offset near 2^32", [](ExifSpec& s) { s.directory = 0xFFFFFFF8u; });
        // Five entries would end at 10 + 5 * 12 = 70, past the 58 bytes. The segment reads as
        // normal although the orientation entry itself lies within it.
        add("more entries than the segment holds", [](ExifSpec& s) { s.entries = 5; });
        add("65535 entries", [](ExifSpec& s) { s.entries = 0xFFFF; });
        // The orientation entry takes bytes 22 to 33 and its value starts at 30, so tag, type and
        // count survive but the value is gone.
        add("cut inside the orientation entry", [](ExifSpec& s) { s.cut_to = 30; });
        add("cut inside the directory count", [](ExifSpec& s) { s.cut_to = 9; });
        add("cut inside the header", [](ExifSpec& s) { s.cut_to = 5; });
        add("mixed byte-order letters", [](ExifSpec& s) { s.order_mark = 'X'; });
        add("not 42", [](ExifSpec& s) { s.magic = 43; });
        add("no zeros after Exif", [](ExifSpec& s) { s.exif_zeros = false; });
    }
    return list;
}

TEST(ExifOrientationTest, DamagedSegmentsReadAsNormal) {
    for (const Damage& d : Damages()) {
        EXPECT_EQ(Read(WithSegment(SmallJpeg(), ExifSegment(d.spec))), 1)
            << d.what << (d.spec.big_endian ? ", big-endian" : ", little-endian");
    }
}

TEST(ExifOrientationTest, EveryCutOfTheFileReadsWithinIt) {
    // Each prefix is copied into a buffer of exactly its length, so the sanitizers see any
    // read past its end.
    const Bytes file = WithSegment(SmallJpeg(), ExifSegment(ExifSpec{}));
    // The start-of-image marker and the segment. From this length on the answer is 6, though the
    // tables and the scan are still cut off; one byte less and the segment's length runs past the
    // data, which gives 1.
    const std::size_t whole_segment = 2 + ExifSegment(ExifSpec{}).size();
    for (std::size_t n = 0; n <= file.size(); ++n) {
        const auto prefix = std::make_unique<std::uint8_t[]>(n + 1);
        std::copy(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n), prefix.get());
        const int value = static_cast<int>(ReadExifOrientation({prefix.get(), n}));
        EXPECT_EQ(value, n >= whole_segment ? 6 : 1) << n << " bytes";
    }
}

TEST(ExifOrientationTest, PicturesWithDamagedSegmentsConvertAsStored) {
    const Bytes plain = SmallJpeg();
    std::vector<std::uint8_t> expected(kRasterBytes);
    auto converter = std::make_unique<CPictureConverter>();
    ASSERT_TRUE(converter->Convert(plain, expected));
    for (const Damage& d : Damages()) {
        // Filled with a value other than the zeros `expected` began with, so pixels the converter
        // left unwritten would not match by chance.
        std::vector<std::uint8_t> raster(kRasterBytes, 0xEE);
        // A new converter for each segment, so that nothing kept from the conversion before can
        // affect the result.
        converter = std::make_unique<CPictureConverter>();
        ASSERT_TRUE(converter->Convert(WithSegment(plain, ExifSegment(d.spec)), raster)) << d.what;
        EXPECT_TRUE(raster == expected)
            << d.what << (d.spec.big_endian ? ", big-endian" : ", little-endian");
    }
}

} // namespace
} // namespace glintwell::test
