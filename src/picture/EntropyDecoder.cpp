// Entropy decoding: Huffman symbols and their extra bits, blocks, MCUs and restarts, on
// the bit reader (BitReader) and the Huffman tables (HuffmanTable).
//
// The bit reader fetches bytes ahead of need into a 64-bit buffer, yet behaves exactly
// like one that fetches a byte only when a bit is needed and none is left: it counts the
// bytes it fetched and the bits still unused, so it always knows how many bytes such a
// reader would have taken ("bytes used"). From that it decides when a marker counts as
// met, when the data has run out, and where a restart resumes.

#include <algorithm>
#include <bit>
#include <cstring>

#include "EntropyDecoder.h"

namespace glintwell {
namespace {

constexpr int kFastBits = HuffmanTable::kFastBits;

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

} // namespace

EntropyDecoder::EntropyDecoder(const JpegHeaders& headers, std::span<const std::uint8_t> file)
    : headers_(headers), file_(file) {
    state_.restart_interval = headers.restart_interval;
    Start(file.data() + std::min(headers.data_start, file.size()));
}

void EntropyDecoder::Start(const std::uint8_t* pos) {
    reader_.Reset(pos, file_.data() + file_.size());
    state_.ClearMarker(0);
}

bool EntropyDecoder::Restart() {
    if (!reader_.Restart()) {
        return false;
    }
    state_.Restarted();
    return true;
}

// Decodes one block into `coef` (all 64 written, each at kBlockPosition of its zig-zag
// index) and makes its DC absolute with `pred`; `last` receives the highest index written
// non-zero. An end of block fills the rest with zeros; so does a zero run that reaches past
// the last coefficient, whose value is dropped.
inline void EntropyDecoder::DecodeBlockBits(int dc_slot, int ac_slot, std::int16_t* coef,
                                               std::int16_t& pred, std::uint8_t& last,
                                               SymbolState& st) {
    ZeroBlock(coef);
    std::uint64_t buf = st.bits.buf;
    std::uint32_t n = st.bits.n;
    std::int16_t run = st.run;
    std::int16_t value = st.value;

    reader_.Refill(buf, n);
    const std::int32_t d = headers_.huff[dc_slot].fast_full[buf >> (64 - kFastBits)];
    if (d != 0) [[likely]] {
        const std::uint32_t used = static_cast<std::uint32_t>(d) & 63;
        buf <<= used;
        n -= used;
        run = EntryRun(d);
        value = static_cast<std::int16_t>(d >> 16);
    } else {
        headers_.huff[dc_slot].DecodeSymbol(buf, n, run, value);
    }
    pred = static_cast<std::int16_t>(static_cast<std::uint16_t>(pred) +
                                     static_cast<std::uint16_t>(value));
    coef[0] = pred;

    const std::int32_t* fast = headers_.huff[ac_slot].fast_full;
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
        reader_.Refill(buf, n);
        headers_.huff[ac_slot].DecodeSymbol(buf, n, run, value);
        const std::uint32_t step =
            run == 0 && value == 0 ? 64 : static_cast<std::uint32_t>(run) + 1;
        return static_cast<std::int32_t>(
            (static_cast<std::uint32_t>(static_cast<std::uint16_t>(value)) << 16) | (step << 6));
    };
    // k: index of the last coefficient placed; the next goes `step` further on. Two
    // symbols per round: after a refill to 32 bits or more, a symbol from the table leaves
    // enough for the next look-up.
    for (std::uint32_t k = 0; k < 63;) {
        reader_.Refill(buf, n);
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
            reader_.Refill(buf, n);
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
    st.bits = {buf, n};
    st.run = run;
    st.value = value;
}

int EntropyDecoder::DecodeNextMcu(std::uint64_t index, std::int16_t (*coef)[64],
                                     std::uint8_t* last) {
    int result = DecodeMcu(coef, last);
    // After the very first MCU, a marker met where data was expected drops the MCU and
    // the decode resumes after the marker.
    if (result == kDecodeOk && index != 0 && state_.marker_hit) {
        state_.ForceRestart();
        result = DecodeMcu(coef, last);
    }
    if (result != kDecodeOk) {
        return result;
    }
    state_.CountMcu();
    if (headers_.mcus_per_row != 0 && (index + 1) % headers_.mcus_per_row == 0) {
        state_.ClearMarker(reader_.BytesUsed());
    }
    return kDecodeOk;
}

int EntropyDecoder::DecodeMcu(std::int16_t (*coef)[64], std::uint8_t* last) {
    if (state_.restart_pending && !Restart()) {
        return kOutOfData;
    }
    SymbolState st{reader_.Take(), state_.run_length, state_.coef_value};
    if (headers_.frame.component_count == 1) {
        DecodeBlockBits(headers_.scan.luma_dc_slot, headers_.scan.luma_ac_slot, coef[0], state_.dc_pred[0], last[0],
                        st);
        // Neutral chroma for a greyscale picture.
        ZeroBlock(coef[1]);
        ZeroBlock(coef[2]);
        last[1] = last[2] = 0;
    } else if (headers_.frame.component_count == 3) {
        int b = 0;
        for (int c = 0; c < 3; ++c) {
            const int dc = c == 0 ? headers_.scan.luma_dc_slot : headers_.scan.chroma_dc_slot[c - 1];
            const int ac = c == 0 ? headers_.scan.luma_ac_slot : headers_.scan.chroma_ac_slot[c - 1];
            for (int i = 0; i < headers_.frame.mcu_blocks[c]; ++i, ++b) {
                DecodeBlockBits(dc, ac, coef[b], state_.dc_pred[c], last[b], st);
            }
        }
    } else {
        return kBadComponentCount;
    }
    reader_.Put(st.bits);
    state_.run_length = st.run;
    state_.coef_value = st.value;
    const std::uint32_t used = reader_.BytesUsed();
    if (reader_.data_stop == BitReader::kStopEnd && used > reader_.stop_count) {
        return kOutOfData;
    }
    if (reader_.data_stop == BitReader::kStopMarker &&
        used > std::max(reader_.stop_count, state_.bytes_used_at_clear)) {
        state_.marker_hit = 1;
    }
    return kDecodeOk;
}

} // namespace glintwell
