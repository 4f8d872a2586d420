// The header parse: the markers from the start of the file up to the scan header, with the
// frame, the quantisation and Huffman tables and the restart interval.

#include "JpegHeaders.h"

#include <cstring>

#include "McuBuffers.h"

namespace glintwell {
namespace {

std::uint32_t Be16(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 8) | p[1];
}

// One parse of one file's headers into `out`. Positions are absolute offsets into the
// file; every read is checked against the file's length, and a file that ends before its
// scan header is refused.
class HeaderParser {
public:
    HeaderParser(std::span<const std::uint8_t> file, JpegHeaders& out)
        : input(file.data()), input_size(file.size()), headers(out), frame(out.frame),
          scan(out.scan), quant(out.quant), huff(out.huff) {}

    PictureRefusal Parse() { return ParseMarkers() ? PictureRefusal::kNone : refusal; }

private:
    bool ParseMarkers();
    bool Refuse(PictureRefusal reason) {
        refusal = reason;
        return false;
    }
    bool ParseFrame(std::size_t pos);
    bool ParseQuantTables(std::size_t pos, std::size_t end);
    bool ParseHuffmanTables(std::size_t pos, std::size_t end);
    bool ParseScan(std::size_t pos, std::size_t end);

    const std::uint8_t* input;
    std::size_t input_size;
    JpegHeaders& headers;
    FrameHeader& frame;
    ScanHeader& scan;
    QuantTables& quant;
    HuffmanTable* huff;
    PictureRefusal refusal = PictureRefusal::kNone;
    std::uint8_t other_frame_ = 0; // code of a frame header of another type, when met
};

} // namespace

void JpegHeaders::Reset() {
    frame = FrameHeader{};
    scan = ScanHeader{};
    quant = QuantTables{};
    for (HuffmanTable& table : huff) {
        table = HuffmanTable{};
    }
    restart_interval = 0;
    data_start = 0;
    mcus_per_row = 0;
    mcus = 0;
}

PictureRefusal ParseJpegHeaders(std::span<const std::uint8_t> file, JpegHeaders& headers) {
    headers.Reset();
    if (file.data() == nullptr) {
        return PictureRefusal::kNoBuffers;
    }
    HeaderParser parser(file, headers);
    const PictureRefusal refusal = parser.Parse();
    if (refusal != PictureRefusal::kNone) {
        return refusal;
    }
    FrameHeader& frame = headers.frame;
    for (int c = 0; c < 3; ++c) {
        frame.mcu_blocks[c] = static_cast<std::uint16_t>(frame.h_factor[c] * frame.v_factor[c]);
        frame.h_ratio[c] = static_cast<std::uint16_t>(frame.h_factor[0] / frame.h_factor[c]);
        frame.v_ratio[c] = static_cast<std::uint16_t>(frame.v_factor[0] / frame.v_factor[c]);
    }
    headers.quant.BuildComponentTables(frame);
    const std::uint32_t mcu_width = headers.McuWidth();
    const std::uint32_t mcu_height = headers.McuHeight();
    headers.mcus_per_row = (frame.width + mcu_width - 1) / mcu_width;
    headers.mcus =
        std::uint64_t{headers.mcus_per_row} * ((frame.height + mcu_height - 1) / mcu_height);
    return PictureRefusal::kNone;
}

bool HeaderParser::ParseMarkers() {
    const std::size_t size = input_size;
    std::size_t p = 2; // the start-of-image marker is taken as read
    for (;;) {
        // p is the marker's 0xFF (not examined); fill bytes before the code are skipped.
        while (p + 1 < size && input[p + 1] == 0xFF) {
            ++p;
        }
        if (p + 1 >= size) {
            return Refuse(PictureRefusal::kHeadersEndEarly);
        }
        const std::uint8_t code = input[p + 1];
        if ((code >= 0xD0 && code <= 0xD8) || code == 0xDC || code == 0xDE || code == 0xDF) {
            p += 4; // markers without a segment of their own
            continue;
        }
        if (code == 0xD9) {
            return Refuse(PictureRefusal::kNoScan);
        }
        if (code == 0xC2) {
            return Refuse(PictureRefusal::kProgressive);
        }
        if (p + 4 > size) {
            return Refuse(PictureRefusal::kHeadersEndEarly);
        }
        const std::size_t end = p + 2 + Be16(input + p + 2); // where the next marker begins
        switch (code) {
        case 0xC0:
            if (!ParseFrame(p)) {
                return false;
            }
            break;
        case 0xC4:
            if (!ParseHuffmanTables(p + 4, end)) {
                return false;
            }
            break;
        case 0xDB:
            if (!ParseQuantTables(p + 4, end)) {
                return false;
            }
            break;
        case 0xDD:
            if (p + 6 > size) {
                return Refuse(PictureRefusal::kHeadersEndEarly);
            }
            headers.restart_interval = static_cast<std::uint16_t>(Be16(input + p + 4));
            break;
        case 0xDA:
            return ParseScan(p, end);
        default:
            // Other frame types, application segments, comments: skipped by length. A frame
            // header of another type is remembered, to say why its scan is refused.
            if (code >= 0xC1 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
                other_frame_ = code;
            }
            break;
        }
        p = end;
    }
}

// Frame header: precision (not looked at), height, width, component count, then three
// bytes per component: identifier, sampling factors, quantisation table number.
bool HeaderParser::ParseFrame(std::size_t p) {
    if (p + 10 > input_size) {
        return Refuse(PictureRefusal::kHeadersEndEarly);
    }
    const std::uint8_t* s = input + p;
    frame.height = Be16(s + 5);
    frame.width = Be16(s + 7);
    frame.component_count = s[9];
    if (frame.component_count != 1 && frame.component_count != 3) {
        return Refuse(PictureRefusal::kComponentCount);
    }
    if (frame.width == 0 || frame.height == 0) {
        return Refuse(PictureRefusal::kZeroSize);
    }
    if (p + 10 + 3 * std::size_t{frame.component_count} > input_size) {
        return Refuse(PictureRefusal::kHeadersEndEarly);
    }
    for (int i = 0; i < frame.component_count; ++i) {
        const std::uint8_t* e = s + 10 + 3 * i;
        const int h = e[1] >> 4;
        const int v = e[1] & 15;
        if (h == 0 || v == 0) {
            return Refuse(PictureRefusal::kSamplingLayout);
        }
        if (e[2] > 2) {
            return Refuse(PictureRefusal::kBadQuantTable);
        }
        frame.component_id[i] = e[0];
        frame.h_factor[i] = static_cast<std::uint16_t>(h);
        frame.v_factor[i] = static_cast<std::uint16_t>(v);
        frame.comp_quant[i] = quant.table[e[2]];
    }
    if (frame.component_count == 1) {
        // A one-component scan codes one block per MCU, whatever the factors say.
        frame.h_factor[0] = frame.v_factor[0] = 1;
        for (int i = 1; i < 3; ++i) {
            frame.component_id[i] = frame.component_id[0];
            frame.h_factor[i] = frame.v_factor[i] = 1;
            frame.comp_quant[i] = frame.comp_quant[0];
        }
    }
    // Each plane holds 256 samples in rows h_factor[0] x 8 wide, and an MCU at most ten
    // blocks; chroma is repeated a whole number of times over the luma it covers.
    if (frame.h_factor[0] * frame.v_factor[0] > 4) {
        return Refuse(PictureRefusal::kSamplingLayout);
    }
    int blocks = 0;
    for (int i = 0; i < 3; ++i) {
        if (frame.h_factor[i] > frame.h_factor[0] || frame.v_factor[i] > frame.v_factor[0] ||
            frame.h_factor[0] % frame.h_factor[i] != 0 ||
            frame.v_factor[0] % frame.v_factor[i] != 0) {
            return Refuse(PictureRefusal::kSamplingLayout);
        }
        blocks += frame.h_factor[i] * frame.v_factor[i];
    }
    return blocks <= McuBlocks::kMaxBlocks || Refuse(PictureRefusal::kSamplingLayout);
}

// As many 65-byte tables (number and precision, then 64 values) as the segment holds.
bool HeaderParser::ParseQuantTables(std::size_t p, std::size_t end) {
    while (p < end) {
        if (p + 65 > input_size) {
            return Refuse(PictureRefusal::kHeadersEndEarly);
        }
        if (p + 65 > end) {
            return Refuse(PictureRefusal::kBadQuantTable);
        }
        const std::uint8_t which = input[p];
        if ((which >> 4) != 0 || (which & 15) > 2) {
            return Refuse(PictureRefusal::kBadQuantTable); // 16-bit values, or a number beyond 2
        }
        for (int i = 0; i < 64; ++i) {
            quant.table[which & 15][i] = input[p + 1 + i];
        }
        p += 65;
    }
    return true;
}

// As many tables (class and identifier, 16 counts, the symbols) as the segment holds.
bool HeaderParser::ParseHuffmanTables(std::size_t p, std::size_t end) {
    while (p < end) {
        if (p + 17 > input_size) {
            return Refuse(PictureRefusal::kHeadersEndEarly);
        }
        if (p + 17 > end) {
            return Refuse(PictureRefusal::kBadHuffmanTable);
        }
        const std::uint8_t which = input[p];
        const int cls = which >> 4;
        const int id = which & 15;
        if (cls > 1 || id > 1) {
            return Refuse(PictureRefusal::kBadHuffmanTable);
        }
        std::size_t total = 0;
        for (int l = 0; l < 16; ++l) {
            total += input[p + 1 + l];
        }
        if (total == 0 || total > 256) {
            return Refuse(PictureRefusal::kBadHuffmanTable);
        }
        if (p + 17 + total > input_size) {
            return Refuse(PictureRefusal::kHeadersEndEarly);
        }
        if (p + 17 + total > end) {
            return Refuse(PictureRefusal::kBadHuffmanTable);
        }
        huff[id + 2 * cls].Build(input + p + 1, input + p + 17);
        p += 17 + total;
    }
    return true;
}

// Scan header: as many two-byte entries (identifier; DC and AC selectors) as the frame
// has components. Luma takes the tables of the entry with its identifier; each chroma
// component those of the last entry with its own identifier, else those of the last
// entry that is not the luma's.
bool HeaderParser::ParseScan(std::size_t p, std::size_t end) {
    if (p + 5 > input_size) {
        return Refuse(PictureRefusal::kHeadersEndEarly);
    }
    if (frame.component_count == 0) {
        // No baseline frame header: another frame type's, or none at all.
        return Refuse(other_frame_ != 0 ? PictureRefusal::kNotBaseline : PictureRefusal::kNoFrame);
    }
    if (input[p + 4] != frame.component_count) {
        return Refuse(PictureRefusal::kSeparateScans);
    }
    const int entries = input[p + 4];
    if (p + 5 + 2 * std::size_t(entries) > input_size || end > input_size) {
        return Refuse(PictureRefusal::kHeadersEndEarly);
    }
    const std::uint8_t* e = input + p + 5;
    bool luma_named = false;
    int last_other = -1;
    for (int i = 0; i < entries; ++i) {
        const int dc = e[2 * i + 1] >> 4;
        const int ac = e[2 * i + 1] & 15;
        if (dc > 1 || ac > 1) {
            return Refuse(PictureRefusal::kBadHuffmanTable);
        }
        if (!huff[dc].HasCodes() || !huff[ac + 2].HasCodes()) {
            return Refuse(PictureRefusal::kMissingTable);
        }
        if (e[2 * i] == frame.component_id[0]) {
            scan.luma_dc_slot = static_cast<std::uint8_t>(dc);
            scan.luma_ac_slot = static_cast<std::uint8_t>(ac + 2);
            luma_named = true;
        } else {
            last_other = i;
        }
    }
    if (!luma_named) {
        return Refuse(PictureRefusal::kSeparateScans);
    }
    if (frame.component_count == 3) {
        for (int c = 1; c < 3; ++c) {
            int from = -1;
            if (frame.component_id[c] != frame.component_id[0]) {
                for (int i = 0; i < entries; ++i) {
                    if (e[2 * i] == frame.component_id[c]) {
                        from = i;
                    }
                }
            }
            if (from < 0) {
                from = last_other;
            }
            if (from < 0) {
                return Refuse(PictureRefusal::kSeparateScans);
            }
            scan.chroma_dc_slot[c - 1] = static_cast<std::uint8_t>(e[2 * from + 1] >> 4);
            scan.chroma_ac_slot[c - 1] = static_cast<std::uint8_t>((e[2 * from + 1] & 15) + 2);
        }
    }
    headers.data_start = end;
    return true;
}

} // namespace glintwell
