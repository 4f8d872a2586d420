#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "BitReader.h"
#include "HuffmanTable.h"
#include "JpegFrame.h"
#include "ScreenFit.h"
#include "ScreenRaster.h"

namespace glintwell {

// Decodes a baseline JPEG and fits it, centred and with black margins, into the
// 800 x 480 screen raster. One object serves one conversion.
//
// The decoder takes baseline sequential Huffman-coded files with 8-bit samples and one
// component (greyscale) or three (luma and two chroma components) in one interleaved
// scan. All of its tables are fixed-size arrays inside the object; the only memory it
// obtains is one MCU row of decoded pixels (plus a row of column sums of the same width)
// and, when it decodes on two threads, a ring of 16 coefficient chunks of 64 KiB, so
// memory does not grow with the picture's height.
//
// Its state is kept in small values (the frame and scan headers, a Huffman table per
// slot, the bit reader, the fit to the screen) that tests drive and check one by one;
// callers other than tests only set `input`, `input_size` and `raster` (and perhaps
// `threads`), call `Convert`, and read `refusal` when it fails.
class CPictureConverter {
public:
    // Results of DecodeMcu and DecodePicture.
    static constexpr int kDecodeOk = 0;
    static constexpr int kBadComponentCount = 3;
    static constexpr int kOutOfData = 4; // the data ended where more was needed

    static constexpr int kMaxMcuBlocks = 10;
    static constexpr int kHuffSlots = 4; // DC 0, DC 1, AC 0, AC 1
    static constexpr int kFastBits = HuffmanTable::kFastBits;

    // ---- Entry points -------------------------------------------------------------

    // The JPEG file's bytes and their length; nothing outside them is ever read.
    const std::uint8_t* input = nullptr;
    std::size_t input_size = 0;
    // The screen raster to fill: kRasterBytes bytes.
    std::uint8_t* raster = nullptr;

    // Converts `input` into `raster`. False when the picture cannot be converted; the
    // raster may then be partly written.
    bool Convert();

    // The same, taking the two buffers as spans (false when `out` is shorter than a raster).
    bool Convert(std::span<const std::uint8_t> jpeg, std::span<std::uint8_t> out);

    // Why Convert refused the picture; kNone after a conversion that succeeded.
    enum class Refusal : std::uint8_t {
        kNone,
        kNoBuffers,       // no input or no raster of the right size was given
        kNotJpeg,         // the file does not begin with a JPEG start-of-image marker
        kProgressive,     // progressive frame
        kNotBaseline,     // another frame type: extended, lossless, arithmetic coding
        kComponentCount,  // neither one component nor three
        kSamplingLayout,  // sampling factors the decoder cannot lay out
        kSeparateScans,   // a scan that does not hold all of the frame's components
        kBadQuantTable,   // 16-bit values, or a table number beyond 0 to 2
        kBadHuffmanTable, // a table with no codes, too many, or a class or number beyond 1
        kMissingTable,    // the scan names a Huffman table the file does not define
        kNoFrame,         // a scan with no frame header before it
        kNoScan,          // the end-of-image marker before any scan
        kZeroSize,        // a width or height of 0
        kHeadersEndEarly, // the file ends inside its headers
        kDataEndsEarly,   // the entropy-coded data ends before the last MCU
        kOutOfMemory,     // the working rows could not be had
    };
    Refusal refusal = Refusal::kNone;
    // What to tell the user about a refusal, one line without a line end ("" for kNone).
    static const char* RefusalText(Refusal reason);

    // Threads the conversion may use: 0 lets it choose (two for pictures of at least
    // kTwoThreadPixels where the machine has two or more cores, else one), 1 or 2 asks
    // for that many. With two, one thread decodes the entropy-coded data into a small
    // ring of coefficient chunks while the other transforms, converts and fits them;
    // the raster is the same byte for byte either way.
    unsigned threads = 0;
    static constexpr std::uint64_t kTwoThreadPixels = 1u << 20;

    // ---- Frame, tables and scan (filled by ParseHeaders) ----------------------------

    FrameHeader frame;
    std::uint16_t restart_interval = 0; // MCUs per restart interval; 0: no restarts

    ScanHeader scan;

    std::int16_t quant[3][64] = {}; // zig-zag order, as stored in the file

    HuffmanTable huff[kHuffSlots];

    // ---- Entropy decoding state ----------------------------------------------------

    BitReader reader;
    // Set when the decoded bits have reached past the data into a marker, that is, when
    // a reader that fetches only what it needs would have met the marker. Cleared at the
    // end of each MCU row (`bytes_used_at_clear` remembers where) and by a restart.
    std::uint32_t marker_hit = 0;
    std::uint32_t bytes_used_at_clear = 0;

    std::uint8_t restart_pending = 0; // the next DecodeMcu begins with a restart
    std::int16_t run_length = 0;      // last symbol's zero run
    std::int16_t coef_value = 0;      // last symbol's coefficient
    std::int16_t dc_pred[3] = {};     // DC predictors
    std::uint32_t mcu_count = 0;      // MCUs since the scan began or the last forced restart

    // Where the coefficient of each zig-zag index is kept in a block: column x 8 + row of
    // its place in the 8 x 8 block, the order in which the inverse transform reads it.
    static constexpr std::uint8_t kBlockPosition[64] = {
        0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40, 33, 26, 19, 12, 5,  6,
        13, 20, 27, 34, 41, 48, 56, 49, 42, 35, 28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58,
        51, 44, 37, 30, 23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63,
    };

    // The current MCU's coefficient blocks (each coefficient at kBlockPosition of its
    // zig-zag index): component 0's, then 1's, then 2's.
    alignas(64) std::int16_t mcu_coef[kMaxMcuBlocks][64] = {};
    // Highest zig-zag index written non-zero in each block (0: DC only).
    std::uint8_t mcu_last[kMaxMcuBlocks] = {};
    // The quantisation table of components 0, 1, 2 in the same order as the blocks.
    alignas(64) std::int16_t block_quant[3][64] = {};

    // ---- Reconstruction ------------------------------------------------------------

    // One MCU of each component; rows are h_factor[0] x 8 samples wide for all three.
    alignas(64) std::int16_t plane[3][256] = {};

    // ---- Fitting ---------------------------------------------------------------------

    std::uint32_t rows_done = 0;   // picture rows already fitted
    std::uint32_t mcu_x = 0;       // left picture column of the current MCU
    std::uint32_t work_stride = 0; // bytes per row of work_rows: width x 3
    // One MCU row of pixels; each row holds `width` blue bytes, then as many green, then
    // as many red.
    std::uint8_t* work_rows = nullptr;
    // Per picture column, the sums of blue, green and red down a run of rows (the three
    // sums in three arrays of `width`); lives in the work buffer after work_rows.
    std::uint16_t* column_sums = nullptr;

    ScreenFit fit;

    // ---- Operations ------------------------------------------------------------------

    // Headers.
    void ResetDecoder();
    bool ParseHeaders();

    // Picture loop.
    int DecodePicture();

    // Entropy decoding.
    void ResetBitReader(const std::uint8_t* pos);
    bool Restart();
    int DecodeMcu();
    // Decodes the next MCU of the picture in scan order into `coef` and `last` (MCU
    // `index`, 0 for the first): recovers from a marker met inside the data, counts MCUs
    // for the restarts and clears the marker at the end of each MCU row.
    int DecodeNextMcu(std::uint64_t index, std::int16_t (*coef)[64], std::uint8_t* last);

    // Reconstruction and colour.
    void BuildBlockQuant(); // block_quant from comp_quant
    void ReconstructComponent(int component);
    void ColourConvertMcu();
    // Transforms and colour-converts one MCU's blocks at mcu_x, moves on by one MCU and
    // fits each finished MCU row into the raster. With `chroma`, the two chroma planes
    // (256 samples each, laid out as `plane`) are already transformed and only the luma
    // blocks are.
    void ReconstructMcu(const std::int16_t (*coef)[64], const std::uint8_t* last,
                        const std::int16_t* chroma = nullptr);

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
    bool ParseFrame(std::size_t pos);
    bool ParseQuantTables(std::size_t pos, std::size_t end);
    bool ParseHuffmanTables(std::size_t pos, std::size_t end);
    bool ParseScan(std::size_t pos, std::size_t end);
    bool ConvertPicture();
    bool Refuse(Refusal reason) {
        refusal = reason;
        return false;
    }
    std::uint8_t other_frame_ = 0; // code of a frame header of another type, when met
    int DecodeMcuInto(std::int16_t (*coef)[64], std::uint8_t* last);
    void ReconstructComponentFrom(int component, const std::int16_t (*coef)[64],
                                  const std::uint8_t* last, std::int16_t* out);
    void ColourConvertPlanes(const std::int16_t* cb, const std::int16_t* cr);
    bool UseTwoThreads() const;
    // Returns -1 when the second thread or its buffers cannot be had (nothing is done
    // then), else the result of the picture loop.
    int DecodePictureTwoThreads(std::uint64_t mcus);
    std::uint32_t mcus_per_row_ = 0;

    std::unique_ptr<std::uint8_t[]> work_buffer_;
};

} // namespace glintwell
