// The structure walk that tells a picture file's format and whether it is whole: a JPEG's
// segments and entropy-coded data up to its end-of-image marker, a PNG's chunks up to IEND.

#include "PictureFacts.h"

#include <algorithm>

namespace glintwell {
namespace {

std::uint32_t Big16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }
std::uint32_t Big32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
           (std::uint32_t{p[2]} << 8) | p[3];
}

bool IsFrameMarker(std::uint8_t m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

bool IsArithmeticFrame(std::uint8_t m) { return m >= 0xC9 && m <= 0xCF; }
bool IsProgressiveFrame(std::uint8_t m) { return m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE; }

// Walks the JPEG's markers from after its start-of-image marker.
void ReadJpeg(std::span<const std::uint8_t> b, PictureFacts& facts) {
    const std::size_t size = b.size();
    std::size_t pos = 2;
    // Arithmetic-coded progressive DC scans with no data, and whether any scan has data.
    bool empty_dc_scan = false;
    bool some_data = false;
    const auto end_of_scans = [&] {
        if (empty_dc_scan && !some_data)
            facts.scan_without_data = true;
    };
    while (pos < size) {
        if (b[pos] != 0xFF) {
            return; // not a marker where one must be: damaged
        }
        while (pos < size && b[pos] == 0xFF) {
            ++pos; // fill bytes
        }
        if (pos >= size) {
            return;
        }
        const std::uint8_t marker = b[pos++];
        if (marker == 0xD9) {
            facts.complete = true;
            end_of_scans();
            return;
        }
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue; // no segment
        }
        if (size - pos < 2) {
            return;
        }
        const std::uint32_t length = Big16(&b[pos]);
        if (length < 2 || size - pos < length) {
            return;
        }
        if (IsFrameMarker(marker) && facts.frame_marker == 0 && length >= 8) {
            facts.frame_marker = marker;
            facts.precision = b[pos + 2];
            facts.height = Big16(&b[pos + 3]);
            facts.width = Big16(&b[pos + 5]);
            facts.components = b[pos + 7];
            for (std::uint32_t i = 0; i < 4 && i < facts.components && 8 + 3 * i + 2 < length; ++i)
                facts.sampling[i] = b[pos + 8 + 3 * i + 1];
        }
        const std::size_t segment = pos;
        pos += length;
        if (marker != 0xDA) {
            continue;
        }
        // The scan header: its components, then spectral selection and approximation.
        const std::uint8_t in_scan = length >= 3 ? b[segment + 2] : 0;
        const std::size_t selection = segment + 3 + std::size_t{in_scan} * 2;
        const bool dc_scan = selection < segment + length && b[selection] == 0;
        if (++facts.scans == 1)
            facts.first_scan_components = in_scan;
        const std::size_t data_start = pos;
        // The scan's entropy-coded data runs to the next marker that is neither a stuffed
        // zero nor a restart marker.
        for (;;) {
            while (pos < size && b[pos] != 0xFF) {
                ++pos;
            }
            std::size_t next = pos;
            while (next < size && b[next] == 0xFF) {
                ++next;
            }
            if (next >= size) {
                return; // the data ends without a marker: cut short
            }
            if (b[next] == 0x00 || (b[next] >= 0xD0 && b[next] <= 0xD7)) {
                pos = next + 1;
                continue;
            }
            pos = next - 1; // on the last 0xFF before the marker code
            break;
        }
        facts.coded_bytes += pos - data_start;
        if (pos > data_start) {
            some_data = true;
        } else if (!IsArithmeticFrame(facts.frame_marker) ||
                   !IsProgressiveFrame(facts.frame_marker) || !dc_scan) {
            // Huffman codes are at least a bit long, and an arithmetic-coded scan of AC
            // values or of a sequential frame codes at least one improbable decision.
            facts.scan_without_data = true;
        } else {
            // Progressive DC values that are all zero may code to nothing.
            empty_dc_scan = true;
        }
    }
}

// Walks the PNG's chunks: each must lie inside the file, the first be IHDR and the last
// IEND.
void ReadPng(std::span<const std::uint8_t> b, PictureFacts& facts) {
    const std::size_t size = b.size();
    std::size_t pos = 8;
    bool first = true;
    while (size - pos >= 12) {
        const std::uint32_t length = Big32(&b[pos]);
        const std::uint8_t* type = &b[pos + 4];
        if (length > size - pos - 12) {
            return;
        }
        const bool ihdr = type[0] == 'I' && type[1] == 'H' && type[2] == 'D' && type[3] == 'R';
        if (first) {
            if (!ihdr || length < 13) {
                return;
            }
            facts.width = Big32(&b[pos + 8]);
            facts.height = Big32(&b[pos + 12]);
            facts.precision = b[pos + 16];
            facts.components = b[pos + 17];
            facts.interlaced = b[pos + 20] != 0;
            first = false;
        }
        if (type[0] == 'I' && type[1] == 'D' && type[2] == 'A' && type[3] == 'T')
            facts.coded_bytes += length;
        if (type[0] == 'I' && type[1] == 'E' && type[2] == 'N' && type[3] == 'D') {
            facts.complete = true;
            return;
        }
        pos += std::size_t{length} + 12;
    }
}

} // namespace

bool IsPlatformJpegFrame(std::uint8_t frame_marker) {
    return frame_marker == 0xC1 || frame_marker == 0xC2 || frame_marker == 0xC9 ||
           frame_marker == 0xCA;
}

PictureFacts ReadPictureFacts(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    PictureFacts facts;
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        facts.format = PictureFormat::kJpeg;
        ReadJpeg(bytes, facts);
    } else if (bytes.size() >= 8 && std::equal(kPngSignature, kPngSignature + 8, bytes.begin())) {
        facts.format = PictureFormat::kPng;
        ReadPng(bytes, facts);
    }
    return facts;
}

} // namespace glintwell
