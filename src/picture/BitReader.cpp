// The bit reader's byte fetching, buffer filling and restarts.

#include "BitReader.h"

namespace glintwell {

using bitreader_detail::BytesBeforeFF;
using bitreader_detail::LoadBe64;

void BitReader::Reset(const std::uint8_t* pos, const std::uint8_t* data_end) {
    read_pos = pos;
    end = data_end;
    interval_start = pos;
    bit_buffer = 0;
    bits_left = 0;
    bytes_fetched = 0;
    data_stop = kNoStop;
    stop_count = 0;
}

// One data byte from `read_pos`. 0xFF followed by 0 (after any further 0xFF fill bytes)
// is a data byte 0xFF. 0xFF followed by any other code is a marker: fetching stops with
// `read_pos` on the 0xFF directly before the code. At the end of the data fetching stops
// too. Once stopped, every fetch gives 0xFF without moving.
int BitReader::NextByte() {
    if (data_stop != kNoStop) {
        return 0xFF;
    }
    if (read_pos >= end) {
        data_stop = kStopEnd;
        stop_count = bytes_fetched;
        return 0xFF;
    }
    const std::uint8_t b = *read_pos;
    if (b != 0xFF) {
        ++read_pos;
        return b;
    }
    const std::uint8_t* q = read_pos + 1;
    while (q < end && *q == 0xFF) {
        ++q;
    }
    if (q == end) {
        data_stop = kStopEnd;
        stop_count = bytes_fetched;
        return 0xFF;
    }
    if (*q == 0) {
        read_pos = q + 1;
        return 0xFF;
    }
    read_pos = q - 1;
    data_stop = kStopMarker;
    stop_count = bytes_fetched;
    return 0xFF;
}

// Tops the buffer up to at least 57 bits.
void BitReader::Fill() {
    while (bits_left <= 56) {
        const std::uint32_t room = (64 - bits_left) / 8;
        if (data_stop == kNoStop && end - read_pos >= 8) {
            const std::uint64_t w = LoadBe64(read_pos);
            const std::uint32_t k = std::min<std::uint32_t>(BytesBeforeFF(w), room);
            if (k > 0) {
                bit_buffer |= (w >> (64 - 8 * k)) << (64 - 8 * k - bits_left);
                read_pos += k;
                bits_left += 8 * k;
                bytes_fetched += k;
                continue;
            }
        }
        const std::uint64_t b = static_cast<std::uint64_t>(NextByte());
        bit_buffer |= b << (56 - bits_left);
        bits_left += 8;
        ++bytes_fetched;
    }
}

// Resumes after a restart marker: two bytes on from where a reader fetching only on need
// would stand (after all but the last of two or more 0xFF bytes there), with the reader
// reset. False (the reader unchanged) when that would pass the end of the data.
bool BitReader::Restart() {
    const std::uint32_t used = BytesUsed();
    const std::uint8_t* p = nullptr;
    if (data_stop != kNoStop ? used >= stop_count : used == bytes_fetched) {
        p = read_pos;
    } else {
        // Bytes were fetched ahead: walk the interval's data again up to the used ones.
        p = interval_start;
        for (std::uint32_t i = 0; i < used; ++i) {
            if (*p++ == 0xFF) {
                while (*p == 0xFF) {
                    ++p;
                }
                ++p; // the stuffed zero
            }
        }
    }
    if (p < end && *p == 0xFF) {
        while (p + 1 < end && p[1] == 0xFF) {
            ++p;
        }
    }
    if (end - p < 2) {
        return false;
    }
    Reset(p + 2, end);
    return true;
}

} // namespace glintwell
