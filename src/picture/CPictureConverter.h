#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "BufferAllocator.h"
#include "FitChoice.h"
#include "JpegHeaders.h"
#include "McuReconstruction.h"
#include "PictureRefusal.h"
#include "SplitEntropyDecoder.h"

namespace glintwell {

class StopRequest;

// Pictures of at least this many pixels are converted on two threads where the machine
// has two or more cores (unless the converter is told how many to use).
inline constexpr std::uint64_t kTwoThreadPixels = 1u << 20;

// Decodes a baseline JPEG and fits it, centred and with margins (black unless chosen
// otherwise), into the 800 x 480 screen raster: the whole picture, or its centre filling
// the screen (SetFit).
//
// The decoder takes baseline sequential Huffman-coded files with 8-bit samples and one
// component (greyscale) or three (luma and two chroma components) in one interleaved
// scan. Its tables are fixed-size arrays inside the object; the only memory it obtains,
// from the allocator it is given, is one MCU row of decoded pixels (plus a row of column
// sums of the same width) and, when it decodes on two threads, a ring of 16 coefficient
// chunks of 64 KiB, so memory does not grow with the picture's height.
//
// The work is done by stages, each owning its state: the header parse (JpegHeaders),
// read by all the others once it is done; the entropy decoding (EntropyDecoder), one per
// decoding thread; and the transform, colour conversion and fit (McuReconstruction). On
// two threads, one decodes into a ring of coefficient chunks (ChunkRing) while the other
// reconstructs; the raster is the same byte for byte either way.
class CPictureConverter {
public:
    using Refusal = PictureRefusal;
    // What to tell the user about a refusal, one line without a line end ("" for kNone).
    static const char* RefusalText(Refusal reason) { return PictureRefusalText(reason); }

    // The converter's working memory comes from `allocator`, which outlives it.
    explicit CPictureConverter(BufferAllocator& allocator = BufferAllocator::Default());
    CPictureConverter(const CPictureConverter&) = delete;
    CPictureConverter& operator=(const CPictureConverter&) = delete;

    // Converts the JPEG file `jpeg` (its bytes, read whole; nothing outside them is read)
    // into `raster`, which holds at least kRasterBytes. On a refusal the raster may be
    // partly written. A converter may convert any number of pictures, one at a time.
    ConversionResult Convert(std::span<const std::uint8_t> jpeg, std::span<std::uint8_t> raster);

    // Threads a conversion may use: 0 (the default) lets it choose (two for pictures of at
    // least kTwoThreadPixels where the machine has two or more cores, else one), 1 or 2
    // asks for that many.
    void SetThreads(unsigned threads) { threads_ = threads; }

    // How the pictures converted from now on are laid on the screen: the whole picture
    // (the default) or its centre filling the screen, and the margin colour (black by
    // default).
    void SetFit(const FitChoice& choice) { fit_ = choice; }

    // Whether a two-thread conversion also splits the entropy decoding between the threads
    // (SplitEntropyDecoder), at a restart marker near the middle where the scan has
    // restarts and at a guessed point where it has none, the second decoder starting
    // `start_permille` thousandths into the data. The raster is the same byte for byte
    // either way. Off unless asked for: the thread that transforms, converts and fits the
    // MCUs carries as much work as the entropy decoding, so on two cores the split does
    // not shorten the conversion, and its second decoder keeps about half of the picture's
    // coefficient blocks until the first one joins it.
    void SetSplitEntropy(bool split, std::uint16_t start_permille = 500) {
        split_entropy_ = split;
        split_permille_ = start_permille;
    }
    // How the last conversion's split went.
    const SplitReport& LastSplitReport() const { return split_report_; }

    // Where the last converted picture stands in the raster (the rest is margin).
    CoveredArea Covered() const { return reconstruction_.Covered(); }

    // A request that ends the conversions to come at the next row of MCUs (refused as
    // kStopped); null for none. It must outlive the conversions.
    void SetStopRequest(const StopRequest* stop) { stop_ = stop; }

private:
    ConversionResult ConvertPicture(std::span<const std::uint8_t> jpeg, std::uint8_t* raster);
    bool UseTwoThreads() const;
    bool StopRequested() const;
    // The picture loop: every MCU decoded, reconstructed and fitted into the raster. The
    // result of the entropy decoding (EntropyDecoder::kDecodeOk when all went well).
    int DecodeOneThread(EntropyDecoder& decoder);
    // The same on two threads; -1 when the second thread or its buffers cannot be had
    // (nothing is done then).
    int DecodeTwoThreads(EntropyDecoder& decoder);

    BufferAllocator& allocator_;
    unsigned threads_ = 0;
    FitChoice fit_;
    bool split_entropy_ = false;
    std::uint16_t split_permille_ = 500;
    SplitReport split_report_;
    const StopRequest* stop_ = nullptr;

    JpegHeaders headers_;
    McuReconstruction reconstruction_{headers_};
};

} // namespace glintwell
