// Entropy decoding: fetching bytes (byte stuffing, fill bytes, markers met inside the
// data), Huffman symbols and their extra bits, blocks, MCUs and restarts.
//
// The bit reader fetches bytes ahead of need into a 64-bit buffer, yet behaves exactly
// like one that fetches a byte only when a bit is needed and none is left: it counts the
// bytes it fetched and the bits still unused, so it always knows how many bytes such a
// reader would have taken ("bytes used"). From that it decides when a marker counts as
// met, when the data has run out, and where a restart resumes.

#include <algorithm>
#include <bit>
#include <cstring>

#include "CPictureConverter.h"

namespace glintwell {
namespace {

// Zeroes the 64 coefficients of a block with eight vector stores. (Compilers otherwise
// turn the clearing into a string instruction, whose start-up costs more than the block;
// the empty asm statement hides that the stored value is zero.)
void ZeroBlock(std::int16_t* coef) {
#if defined(__GNUC__) || defined(__clang__)
    typedef std::int16_t V8 __attribute__((vector_size(16)));
    V8 zero = {};
    __asm__("" : "+x"(zero));
    std::memcpy(coef, &zero, sizeof zero);
    std::memcpy(coef + 8, &zero, sizeof zero);
    std::memcpy(coef + 16, &zero, sizeof zero);
    std::memcpy(coef + 24, &zero, sizeof zero);
    std::memcpy(coef + 32, &zero, sizeof zero);
    std::memcpy(coef + 40, &zero, sizeof zero);
    std::memcpy(coef + 48, &zero, sizeof zero);
    std::memcpy(coef + 56, &zero, sizeof zero);
#else
    std::memset(coef, 0, 64 * sizeof(std::int16_t));
#endif
}

// The zero run of a look-up table entry (see HuffmanTable::fast_full).
std::int16_t EntryRun(std::int32_t e) {
    const std::uint32_t step = (static_cast<std::uint32_t>(e) >> 6) & 127;
    return static_cast<std::int16_t>(step == 64 ? 0 : step - 1);
}

std::uint64_t LoadBe64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little) {
#if defined(__GNUC__) || defined(__clang__)
        v = __builtin_bswap64(v);
#else
        v = ((v & 0x00000000FFFFFFFFULL) << 32) | (v >> 32);
        v = ((v & 0x0000FFFF0000FFFFULL) << 16) | ((v >> 16) & 0x0000FFFF0000FFFFULL);
        v = ((v & 0x00FF00FF00FF00FFULL) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFULL);
#endif
    }
    return v;
}

// Number of leading bytes (most significant first) of `w` that are not 0xFF.
int BytesBeforeFF(std::uint64_t w) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    const std::uint64_t x = ~w; // 0xFF bytes become zero
    const std::uint64_t nonzero = ((x & kLow7) + kLow7) | x;
    const std::uint64_t zero = ~(nonzero | kLow7); // 0x80 in every byte that was 0xFF
    return zero == 0 ? 8 : std::countl_zero(zero) / 8;
}

} // namespace

void CPictureConverter::ResetBitReader(const std::uint8_t* pos) {
    read_pos = pos;
    interval_start = pos;
    bit_buffer = 0;
    bits_left = 0;
    bytes_fetched = 0;
    data_stop = kNoStop;
    stop_count = 0;
    marker_hit = 0;
    bytes_used_at_clear = 0;
}

// One data byte from `read_pos`. 0xFF followed by 0 (after any further 0xFF fill bytes)
// is a data byte 0xFF. 0xFF followed by any other code is a marker: fetching stops with
// `read_pos` on the 0xFF directly before the code. At the end of the data fetching stops
// too. Once stopped, every fetch gives 0xFF without moving.
int CPictureConverter::NextByte() {
    if (data_stop != kNoStop) {
        return 0xFF;
    }
    const std::uint8_t* end = input + input_size;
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
void CPictureConverter::FillBitBuffer() {
    const std::uint8_t* end = input + input_size;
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

// Bytes that a reader fetching only on need would have taken: every byte of which at
// least one bit has been used.
std::uint32_t CPictureConverter::BytesUsed() const {
    return bytes_fetched - bits_left / 8;
}

// Resumes after a restart marker: two bytes on from where a reader fetching only on need
// would stand (after all but the last of two or more 0xFF bytes there), with the DC
// predictors and the bit reader reset. False when that would pass the end of the data.
bool CPictureConverter::Restart() {
    const std::uint8_t* end = input + input_size;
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
    ResetBitReader(p + 2);
    dc_pred[0] = dc_pred[1] = dc_pred[2] = 0;
    return true;
}

// Tops the buffer up to at least 32 bits (usually 57 or more).
inline void CPictureConverter::Refill(std::uint64_t& buf, std::uint32_t& n) {
    if (n >= 32) {
        return;
    }
    if (data_stop == kNoStop && input + input_size - read_pos >= 8) {
        const std::uint64_t w = LoadBe64(read_pos);
        const std::uint32_t k =
            std::min<std::uint32_t>(static_cast<std::uint32_t>(BytesBeforeFF(w)), (64 - n) / 8);
        if (k > 0) {
            buf |= (w >> (64 - 8 * k)) << (64 - 8 * k - n);
            read_pos += k;
            n += 8 * k;
            bytes_fetched += k;
            if (n >= 32) {
                return;
            }
        }
    }
    bit_buffer = buf;
    bits_left = n;
    FillBitBuffer();
    buf = bit_buffer;
    n = bits_left;
}

// Decodes one symbol with the table in `current_slot` into `run_length` and `coef_value`.
void CPictureConverter::DecodeSymbol() {
    std::uint64_t buf = bit_buffer;
    std::uint32_t n = bits_left;
    Refill(buf, n);
    huff[current_slot].DecodeSymbol(buf, n, run_length, coef_value);
    bit_buffer = buf;
    bits_left = n;
}

// Decodes one block into `coef` (all 64 written, each at kBlockPosition of its zig-zag
// index) and makes its DC absolute
// with `pred`; `last` receives the highest index written non-zero. An end of block fills
// the rest with zeros; so does a zero run that reaches past the last coefficient, whose
// value is dropped.
inline void CPictureConverter::DecodeBlockBits(int dc_slot, int ac_slot, std::int16_t* coef,
                                               std::int16_t& pred, std::uint8_t& last,
                                               BitState& st) {
    ZeroBlock(coef);
    std::uint64_t buf = st.buf;
    std::uint32_t n = st.n;
    std::int16_t run = st.run;
    std::int16_t value = st.value;

    Refill(buf, n);
    const std::int32_t d = huff[dc_slot].fast_full[buf >> (64 - kFastBits)];
    if (d != 0) [[likely]] {
        const std::uint32_t used = static_cast<std::uint32_t>(d) & 63;
        buf <<= used;
        n -= used;
        run = EntryRun(d);
        value = static_cast<std::int16_t>(d >> 16);
    } else {
        huff[dc_slot].DecodeSymbol(buf, n, run, value);
    }
    pred = static_cast<std::int16_t>(static_cast<std::uint16_t>(pred) +
                                     static_cast<std::uint16_t>(value));
    coef[0] = pred;

    const std::int32_t* fast = huff[ac_slot].fast_full;
    std::uint32_t high = 0;
    // The last symbol taken from the look-up table whose run and value have not yet been
    // copied into `run` and `value` (0: none).
    std::int32_t pending = 0;
    // The next AC symbol as a look-up table entry; needs at least kFastBits bits in the
    // buffer (a symbol found in the table uses no more).
    const auto next = [&]() -> std::int32_t {
        const std::int32_t e = fast[buf >> (64 - kFastBits)];
        if (e != 0) [[likely]] {
            const std::uint32_t used = static_cast<std::uint32_t>(e) & 63;
            buf <<= used;
            n -= used;
            pending = e;
            return e;
        }
        if (pending != 0) {
            run = EntryRun(pending);
            value = static_cast<std::int16_t>(pending >> 16);
            pending = 0;
        }
        Refill(buf, n);
        huff[ac_slot].DecodeSymbol(buf, n, run, value);
        const std::uint32_t step =
            run == 0 && value == 0 ? 64 : static_cast<std::uint32_t>(run) + 1;
        return static_cast<std::int32_t>(
            (static_cast<std::uint32_t>(static_cast<std::uint16_t>(value)) << 16) | (step << 6));
    };
    // k: index of the last coefficient placed; the next goes `step` further on. Two
    // symbols per round: after a refill to 32 bits or more, a symbol from the table leaves
    // enough for the next look-up.
    for (std::uint32_t k = 0; k < 63;) {
        Refill(buf, n);
        std::int32_t e = next();
        k += (static_cast<std::uint32_t>(e) >> 6) & 127;
        if (k > 63) {
            break;
        }
        std::int16_t v = static_cast<std::int16_t>(e >> 16);
        coef[kBlockPosition[k]] = v;
        high = v != 0 ? k : high;
        if (k == 63) {
            break;
        }
        if (n < static_cast<std::uint32_t>(kFastBits)) {
            Refill(buf, n);
        }
        e = next();
        k += (static_cast<std::uint32_t>(e) >> 6) & 127;
        if (k > 63) {
            break;
        }
        v = static_cast<std::int16_t>(e >> 16);
        coef[kBlockPosition[k]] = v;
        high = v != 0 ? k : high;
    }
    if (pending != 0) {
        run = EntryRun(pending);
        value = static_cast<std::int16_t>(pending >> 16);
    }
    last = static_cast<std::uint8_t>(high);
    st.buf = buf;
    st.n = n;
    st.run = run;
    st.value = value;
}

void CPictureConverter::DecodeBlock(int dc_slot, int ac_slot, std::int16_t* coef,
                                    std::int16_t& pred, std::uint8_t& last) {
    BitState st{bit_buffer, bits_left, run_length, coef_value};
    DecodeBlockBits(dc_slot, ac_slot, coef, pred, last, st);
    bit_buffer = st.buf;
    bits_left = st.n;
    run_length = st.run;
    coef_value = st.value;
}

int CPictureConverter::DecodeMcu() {
    return DecodeMcuInto(mcu_coef, mcu_last);
}

int CPictureConverter::DecodeNextMcu(std::uint64_t index, std::int16_t (*coef)[64],
                                     std::uint8_t* last) {
    int result = DecodeMcuInto(coef, last);
    // After the very first MCU, a marker met where data was expected drops the MCU and
    // the decode resumes after the marker.
    if (result == kDecodeOk && index != 0 && marker_hit) {
        restart_pending = 1;
        mcu_count = 0;
        result = DecodeMcuInto(coef, last);
    }
    if (result != kDecodeOk) {
        return result;
    }
    ++mcu_count;
    restart_pending = restart_interval != 0 && mcu_count % restart_interval == 0;
    if (mcus_per_row_ != 0 && (index + 1) % mcus_per_row_ == 0) {
        marker_hit = 0;
        bytes_used_at_clear = BytesUsed();
    }
    return kDecodeOk;
}

int CPictureConverter::DecodeMcuInto(std::int16_t (*coef)[64], std::uint8_t* last) {
    if (restart_pending && !Restart()) {
        return kOutOfData;
    }
    BitState st{bit_buffer, bits_left, run_length, coef_value};
    if (component_count == 1) {
        DecodeBlockBits(luma_dc_slot, luma_ac_slot, coef[0], dc_pred[0], last[0], st);
        // Neutral chroma for a greyscale picture.
        ZeroBlock(coef[1]);
        ZeroBlock(coef[2]);
        last[1] = last[2] = 0;
    } else if (component_count == 3) {
        int b = 0;
        for (int c = 0; c < 3; ++c) {
            const int dc = c == 0 ? luma_dc_slot : chroma_dc_slot[c - 1];
            const int ac = c == 0 ? luma_ac_slot : chroma_ac_slot[c - 1];
            for (int i = 0; i < mcu_blocks[c]; ++i, ++b) {
                DecodeBlockBits(dc, ac, coef[b], dc_pred[c], last[b], st);
            }
        }
    } else {
        return kBadComponentCount;
    }
    bit_buffer = st.buf;
    bits_left = st.n;
    run_length = st.run;
    coef_value = st.value;
    const std::uint32_t used = BytesUsed();
    if (data_stop == kStopEnd && used > stop_count) {
        return kOutOfData;
    }
    if (data_stop == kStopMarker && used > std::max(stop_count, bytes_used_at_clear)) {
        marker_hit = 1;
    }
    return kDecodeOk;
}

} // namespace glintwell
