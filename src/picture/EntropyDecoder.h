#pragma once

#include <cstdint>
#include <span>

#include "BitReader.h"
#include "EntropyState.h"
#include "JpegHeaders.h"

namespace glintwell {

// Decodes a scan's entropy-coded data, MCU by MCU, into coefficient blocks: the Huffman
// symbols and their extra bits, the DC predictors, restarts and markers met inside the
// data. It reads the shared headers and owns its bit reader and the rest of where the
// decoding stands, so each thread that decodes has one of its own.
class EntropyDecoder {
public:
    // Results of DecodeMcu and DecodeNextMcu.
    static constexpr int kDecodeOk = 0;
    static constexpr int kBadComponentCount = 3;
    static constexpr int kOutOfData = 4; // the data ended where more was needed

    // Decodes the scan that `headers` (parsed from `file`, and outliving this) describe.
    // The reader starts on the first byte of the scan's data.
    EntropyDecoder(const JpegHeaders& headers, std::span<const std::uint8_t> file);

    // Starts the bit reader at `pos` (within the file), with no marker met.
    void Start(const std::uint8_t* pos);
    // Resumes after a restart marker with the DC predictors and the bit reader reset.
    // False when that would pass the end of the data.
    bool Restart();
    // Decodes one MCU into `coef` (each coefficient at kBlockPosition of its zig-zag
    // index) and `last` (the highest index written non-zero in each block), beginning with
    // a restart when one is pending. A greyscale MCU is followed by two zero blocks of
    // neutral chroma. kOutOfData when its bits reach past the end of the data; may note a
    // marker in the state.
    int DecodeMcu(std::int16_t (*coef)[64], std::uint8_t* last);
    // Decodes the next MCU of the picture in scan order (MCU `index`, 0 for the first):
    // recovers from a marker met inside the data, counts MCUs for the restarts and clears
    // the marker at the end of each MCU row.
    int DecodeNextMcu(std::uint64_t index, std::int16_t (*coef)[64], std::uint8_t* last);

    // The bit reader and the rest of the decoding's state, for a second decoder that hands
    // its place over and for tests that set up a position.
    BitReader& Reader() { return reader_; }
    const BitReader& Reader() const { return reader_; }
    EntropyState& State() { return state_; }
    const EntropyState& State() const { return state_; }

    std::span<const std::uint8_t> File() const { return file_; }

private:
    // The bit reader's working copy and the last symbol's run and value, in registers
    // across the blocks of an MCU.
    struct SymbolState {
        BitReader::Bits bits;
        std::int16_t run;
        std::int16_t value;
    };

    void DecodeBlockBits(int dc_slot, int ac_slot, std::int16_t* coef, std::int16_t& pred,
                         std::uint8_t& last, SymbolState& st);

    const JpegHeaders& headers_;
    std::span<const std::uint8_t> file_;
    BitReader reader_;
    EntropyState state_;
};

} // namespace glintwell
