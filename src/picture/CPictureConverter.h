#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "BitReader.h"
#include "BlockLayout.h"
#include "EntropyState.h"
#include "HuffmanTable.h"
#include "JpegFrame.h"
#include "McuBuffers.h"
#include "McuRowAssembly.h"
#include "QuantTables.h"
#include "ScreenFit.h"
#include "ScreenRaster.h"
#include "SplitEntropyDecoder.h"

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
// Its state is kept in small values, each of one concern: the frame and scan headers,
// the quantisation tables, a Huffman table per slot, the bit reader and the rest of the
// entropy decoding's state, the current MCU's blocks and planes, the MCU row being
// assembled and the fit to the screen. Tests drive and check them one by one; callers
// other than tests only set `input`, `input_size` and `raster` (and perhaps `threads`),
// call `Convert`, and read `refusal` when it fails.
class CPictureConverter {
public:
    // Results of DecodeMcu and of the picture loop.
    static constexpr int kDecodeOk = 0;
    static constexpr int kBadComponentCount = 3;
    static constexpr int kOutOfData = 4; // the data ended where more was needed

    static constexpr int kHuffSlots = 4; // DC 0, DC 1, AC 0, AC 1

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

    // Whether the two-thread conversion also splits the entropy decoding between the
    // threads (SplitEntropyDecoder), at a restart marker near the middle where the scan
    // has restarts and at a guessed point where it has none. The raster is the same
    // byte for byte either way. Off unless asked for: the thread that transforms, converts
    // and fits the MCUs carries as much work as the entropy decoding, so on two cores the
    // split does not shorten the conversion, and its second decoder keeps about half of
    // the picture's coefficient blocks until the first one joins it.
    bool split_entropy = false;
    // Where in the entropy-coded data the second decoder starts, in thousandths.
    std::uint16_t split_permille = 500;
    // How the last conversion's split went.
    SplitReport split_report;

    // ---- State that tests drive and check one by one --------------------------------

    // Filled by ParseHeaders: the frame, the scan's table slots, the quantisation and
    // Huffman tables (and, in `entropy`, the restart interval).
    FrameHeader frame;
    ScanHeader scan;
    QuantTables quant;
    HuffmanTable huff[kHuffSlots];

    // Entropy decoding: the bit reader and the rest of where the decoding stands.
    BitReader reader;
    EntropyState entropy;

    // The current MCU's coefficient blocks and planes.
    McuBuffers mcu;

    // The MCU row being assembled for the fit.
    McuRowAssembly mcu_row;

    // ---- Operations that tests call --------------------------------------------------

    // Clears the state of a previous picture.
    void ResetDecoder();
    // Reads the markers from the start of the file up to the scan header, leaving the
    // reader on the first byte of the entropy-coded data. False (with `refusal` set) for
    // a picture that cannot be converted.
    bool ParseHeaders();

    // Starts the bit reader at `pos`, with no marker met.
    void ResetBitReader(const std::uint8_t* pos);
    // Resumes after a restart marker with the DC predictors and the bit reader reset.
    // False when that would pass the end of the data.
    bool Restart();
    // Decodes one MCU into `coef` (each coefficient at kBlockPosition of its zig-zag
    // index) and `last`, beginning with a restart when one is pending. kOutOfData when
    // its bits reach past the end of the data; may note a marker in `entropy`.
    int DecodeMcu(std::int16_t (*coef)[64], std::uint8_t* last);

    // Converts the planes of `mcu` at column mcu_x of the current MCU row into the row's
    // pixels; chroma samples are repeated over the luma samples they cover. The part of
    // the MCU beyond the picture's right or bottom edge is not written.
    void ColourConvertMcu();

private:
    // The second entropy decoder of a split decoding runs the picture loop's own steps.
    friend class SplitEntropyDecoder;

    // The bit reader's working copy and the last symbol's run and value, in registers
    // across the blocks of an MCU.
    struct SymbolState {
        BitReader::Bits bits;
        std::int16_t run;
        std::int16_t value;
    };

    bool Refuse(Refusal reason) {
        refusal = reason;
        return false;
    }
    bool ConvertPicture();

    // Headers.
    bool ParseFrame(std::size_t pos);
    bool ParseQuantTables(std::size_t pos, std::size_t end);
    bool ParseHuffmanTables(std::size_t pos, std::size_t end);
    bool ParseScan(std::size_t pos, std::size_t end);

    // The picture loop: every MCU decoded, reconstructed and fitted into the raster.
    int DecodePicture();
    bool UseTwoThreads() const;
    // Returns -1 when the second thread or its buffers cannot be had (nothing is done
    // then), else the result of the picture loop.
    int DecodePictureTwoThreads(std::uint64_t mcus);

    // Entropy decoding.
    void DecodeBlockBits(int dc_slot, int ac_slot, std::int16_t* coef, std::int16_t& pred,
                         std::uint8_t& last, SymbolState& st);
    // Decodes the next MCU of the picture in scan order into `coef` and `last` (MCU
    // `index`, 0 for the first): recovers from a marker met inside the data, counts MCUs
    // for the restarts and clears the marker at the end of each MCU row.
    int DecodeNextMcu(std::uint64_t index, std::int16_t (*coef)[64], std::uint8_t* last);

    // Reconstruction and colour.
    void ReconstructComponent(int component, const std::int16_t (*coef)[64],
                              const std::uint8_t* last, std::int16_t* out);
    void ColourConvertPlanes(const std::int16_t* cb, const std::int16_t* cr);
    // Transforms and colour-converts one MCU's blocks at mcu_x, moves on by one MCU and
    // fits each finished MCU row into the raster. With `chroma`, the two chroma planes
    // (256 samples each, laid out as McuBuffers::plane) are already transformed and only
    // the luma blocks are.
    void ReconstructMcu(const std::int16_t (*coef)[64], const std::uint8_t* last,
                        const std::int16_t* chroma = nullptr);

    ScreenFit fit_;
    std::uint8_t other_frame_ = 0; // code of a frame header of another type, when met
    std::uint32_t mcus_per_row_ = 0;
};

} // namespace glintwell
