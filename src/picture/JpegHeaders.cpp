// The reset before each picture and the header parse: the markers from the start of the
// file up to the scan header, with the frame, the quantisation and Huffman tables and
// the restart interval.

#include <cstring>

#include "CPictureConverter.h"

namespace glintwell {
namespace {

std::uint32_t Be16(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 8) | p[1];
}

} // namespace

void CPictureConverter::ResetDecoder() {
    mcu_row.Rewind();
    frame.width = 0;
    frame.height = 0;
    frame.component_count = 0;
    std::memset(frame.component_id, 0, sizeof frame.component_id);
    quant = QuantTables{};
    for (HuffmanTable& table : huff) {
        table = HuffmanTable{};
    }
    reader = BitReader{};
    entropy = EntropyState{};
    mcu = McuBuffers{};
}

// Positions are absolute offsets into `input`; every read is checked against the file's
// length, and a file that ends before its scan header is refused.
bool CPictureConverter::ParseHeaders() {
    if (input == nullptr) {
        return Refuse(Refusal::kNoBuffers);
    }
    other_frame_ = 0;
    const std::size_t size = input_size;
    std::size_t p = 2; // the start-of-image marker is taken as read
    for (;;) {
        // p is the marker's 0xFF (not examined); fill bytes before the code are skipped.
        while (p + 1 < size && input[p + 1] == 0xFF) {
            ++p;
        }
        if (p + 1 >= size) {
            return Refuse(Refusal::kHeadersEndEarly);
        }
        const std::uint8_t code = input[p + 1];
        if ((code >= 0xD0 && code <= 0xD8) || code == 0xDC || code == 0xDE || code == 0xDF) {
            p += 4; // markers without a segment of their own
            continue;
        }
        if (code == 0xD9) {
            return Refuse(Refusal::kNoScan);
        }
        if (code == 0xC2) {
            return Refuse(Refusal::kProgressive);
        }
        if (p + 4 > size) {
            return Refuse(Refusal::kHeadersEndEarly);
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
                return Refuse(Refusal::kHeadersEndEarly);
            }
            entropy.restart_interval = static_cast<std::uint16_t>(Be16(input + p + 4));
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
bool CPictureConverter::ParseFrame(std::size_t p) {
    if (p + 10 > input_size) {
        return Refuse(Refusal::kHeadersEndEarly);
    }
    const std::uint8_t* s = input + p;
    frame.height = Be16(s + 5);
    frame.width = Be16(s + 7);
    frame.component_count = s[9];
    if (frame.component_count != 1 && frame.component_count != 3) {
        return Refuse(Refusal::kComponentCount);
    }
    if (frame.width == 0 || frame.height == 0) {
        return Refuse(Refusal::kZeroSize);
    }
    if (p + 10 + 3 * std::size_t{frame.component_count} > input_size) {
        return Refuse(Refusal::kHeadersEndEarly);
    }
    for (int i = 0; i < frame.component_count; ++i) {
        const std::uint8_t* e = s + 10 + 3 * i;
        const int h = e[1] >> 4;
        const int v = e[1] & 15;
        if (h == 0 || v == 0) {
            return Refuse(Refusal::kSamplingLayout);
        }
        if (e[2] > 2) {
            return Refuse(Refusal::kBadQuantTable);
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
        return Refuse(Refusal::kSamplingLayout);
    }
    int blocks = 0;
    for (int i = 0; i < 3; ++i) {
        if (frame.h_factor[i] > frame.h_factor[0] || frame.v_factor[i] > frame.v_factor[0] ||
            frame.h_factor[0] % frame.h_factor[i] != 0 ||
            frame.v_factor[0] % frame.v_factor[i] != 0) {
            return Refuse(Refusal::kSamplingLayout);
        }
        blocks += frame.h_factor[i] * frame.v_factor[i];
    }
    return blocks <= McuBuffers::kMaxBlocks || Refuse(Refusal::kSamplingLayout);
}

// As many 65-byte tables (number and precision, then 64 values) as the segment holds.
bool CPictureConverter::ParseQuantTables(std::size_t p, std::size_t end) {
    while (p < end) {
        if (p + 65 > input_size) {
            return Refuse(Refusal::kHeadersEndEarly);
        }
        if (p + 65 > end) {
            return Refuse(Refusal::kBadQuantTable);
        }
        const std::uint8_t which = input[p];
        if ((which >> 4) != 0 || (which & 15) > 2) {
            return Refuse(Refusal::kBadQuantTable); // 16-bit values, or a number beyond 2
        }
        for (int i = 0; i < 64; ++i) {
            quant.table[which & 15][i] = input[p + 1 + i];
        }
        p += 65;
    }
    return true;
}

// As many tables (class and identifier, 16 counts, the symbols) as the segment holds.
bool CPictureConverter::ParseHuffmanTables(std::size_t p, std::size_t end) {
    while (p < end) {
        if (p + 17 > input_size) {
            return Refuse(Refusal::kHeadersEndEarly);
        }
        if (p + 17 > end) {
            return Refuse(Refusal::kBadHuffmanTable);
        }
        const std::uint8_t which = input[p];
        const int cls = which >> 4;
        const int id = which & 15;
        if (cls > 1 || id > 1) {
            return Refuse(Refusal::kBadHuffmanTable);
        }
        std::size_t total = 0;
        for (int l = 0; l < 16; ++l) {
            total += input[p + 1 + l];
        }
        if (total == 0 || total > 256) {
            return Refuse(Refusal::kBadHuffmanTable);
        }
        if (p + 17 + total > input_size) {
            return Refuse(Refusal::kHeadersEndEarly);
        }
        if (p + 17 + total > end) {
            return Refuse(Refusal::kBadHuffmanTable);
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
bool CPictureConverter::ParseScan(std::size_t p, std::size_t end) {
    if (p + 5 > input_size) {
        return Refuse(Refusal::kHeadersEndEarly);
    }
    if (frame.component_count == 0) {
        // No baseline frame header: another frame type's, or none at all.
        return Refuse(other_frame_ != 0 ? Refusal::kNotBaseline : Refusal::kNoFrame);
    }
    if (input[p + 4] != frame.component_count) {
        return Refuse(Refusal::kSeparateScans);
    }
    const int entries = input[p + 4];
    if (p + 5 + 2 * std::size_t(entries) > input_size || end > input_size) {
        return Refuse(Refusal::kHeadersEndEarly);
    }
    const std::uint8_t* e = input + p + 5;
    bool luma_named = false;
    int last_other = -1;
    for (int i = 0; i < entries; ++i) {
        const int dc = e[2 * i + 1] >> 4;
        const int ac = e[2 * i + 1] & 15;
        if (dc > 1 || ac > 1) {
            return Refuse(Refusal::kBadHuffmanTable);
        }
        if (!huff[dc].HasCodes() || !huff[ac + 2].HasCodes()) {
            return Refuse(Refusal::kMissingTable);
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
        return Refuse(Refusal::kSeparateScans);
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
                return Refuse(Refusal::kSeparateScans);
            }
            scan.chroma_dc_slot[c - 1] = static_cast<std::uint8_t>(e[2 * from + 1] >> 4);
            scan.chroma_ac_slot[c - 1] = static_cast<std::uint8_t>((e[2 * from + 1] & 15) + 2);
        }
    }
    reader.Reset(input + end, input + input_size);
    return true;
}

} // namespace glintwell
