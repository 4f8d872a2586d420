// The conversion as a whole: header parse, fit, the MCU loop with its restarts and its
// recovery from markers met inside the data, and the streaming fit of each finished MCU
// row into the screen raster.

#include "CPictureConverter.h"
#include "ExifOrientation.h"
#include "PictureKernels.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace glintwell {

const char* CPictureConverter::RefusalText(Refusal reason) {
    switch (reason) {
    case Refusal::kNone:
        return "";
    case Refusal::kNoBuffers:
        return "no picture or no screen raster to convert into";
    case Refusal::kNotJpeg:
        return "not a JPEG file";
    case Refusal::kProgressive:
        return "progressive JPEG: only baseline JPEGs can be loaded; save the picture again as "
               "a baseline JPEG";
    case Refusal::kNotBaseline:
        return "extended, lossless or arithmetic-coded JPEG: only baseline JPEGs can be loaded; "
               "save the picture again as a baseline JPEG";
    case Refusal::kComponentCount:
        return "unsupported colour components: only greyscale and three-component (YCbCr) "
               "JPEGs can be loaded; save the picture again as an RGB or greyscale JPEG";
    case Refusal::kSamplingLayout:
        return "unsupported chroma sampling layout: save the picture again with 4:4:4, 4:2:2 "
               "or 4:2:0 chroma sampling";
    case Refusal::kSeparateScans:
        return "the colour components are stored in separate scans: only interleaved baseline "
               "JPEGs can be loaded; save the picture again as a baseline JPEG";
    case Refusal::kBadQuantTable:
        return "bad quantisation table: only 8-bit tables numbered 0 to 2 can be used";
    case Refusal::kBadHuffmanTable:
        return "bad Huffman table: the file is damaged";
    case Refusal::kMissingTable:
        return "missing Huffman table: the picture data uses a table the file does not define";
    case Refusal::kNoFrame:
        return "no frame header before the picture data: the file is damaged";
    case Refusal::kNoScan:
        return "no picture data: the file ends before its first scan";
    case Refusal::kZeroSize:
        return "picture size of 0";
    case Refusal::kHeadersEndEarly:
        return "the file ends inside its headers: it is cut short or damaged";
    case Refusal::kDataEndsEarly:
        return "the picture data ends too early: the file is cut short or damaged";
    case Refusal::kOutOfMemory:
        return "not enough memory to decode the picture";
    }
    return "";
}

bool CPictureConverter::Convert(std::span<const std::uint8_t> jpeg, std::span<std::uint8_t> out) {
    if (out.size() < kRasterBytes) {
        return Refuse(Refusal::kNoBuffers);
    }
    input = jpeg.data();
    input_size = jpeg.size();
    raster = out.data();
    return Convert();
}

bool CPictureConverter::Convert() {
    refusal = Refusal::kNone;
    if (input == nullptr || raster == nullptr) {
        return Refuse(Refusal::kNoBuffers);
    }
    const bool ok = ConvertPicture();
    // Whatever went wrong, a file that does not even begin like a JPEG is best described
    // as not being one.
    if (!ok && (input_size < 2 || input[0] != 0xFF || input[1] != 0xD8)) {
        refusal = Refusal::kNotJpeg;
    }
    return ok;
}

bool CPictureConverter::ConvertPicture() {
    ResetDecoder();
    if (!ParseHeaders()) {
        return false;
    }
    if (frame.h_factor[0] == 0 || frame.v_factor[0] == 0) {
        return Refuse(Refusal::kSamplingLayout);
    }
    // A picture stored turned or mirrored is fitted as it is meant to be seen.
    fit_.Compute(frame.width, frame.height, ReadExifOrientation({input, input_size}));

    // One MCU row of pixels and one row of column sums, sized for this picture.
    if (!mcu_row.Allocate(frame.width, frame.v_factor[0] * 8u)) {
        return Refuse(Refusal::kOutOfMemory);
    }
    const int result = DecodePicture();
    mcu_row.Release();

    if (result == kOutOfData) {
        return Refuse(Refusal::kDataEndsEarly);
    }
    if (result != kDecodeOk) {
        return Refuse(Refusal::kComponentCount);
    }
    return true;
}

int CPictureConverter::DecodePicture() {
    for (int c = 0; c < 3; ++c) {
        frame.mcu_blocks[c] = static_cast<std::uint16_t>(frame.h_factor[c] * frame.v_factor[c]);
        frame.h_ratio[c] = static_cast<std::uint16_t>(frame.h_factor[0] / frame.h_factor[c]);
        frame.v_ratio[c] = static_cast<std::uint16_t>(frame.v_factor[0] / frame.v_factor[c]);
    }
    quant.BuildComponentTables(frame);
    fit_.Begin(raster, mcu_row.column_sums);
    ResetBitReader(reader.read_pos);

    const std::uint32_t mcu_width = frame.h_factor[0] * 8u;
    const std::uint32_t mcu_height = frame.v_factor[0] * 8u;
    mcus_per_row_ = (frame.width + mcu_width - 1) / mcu_width;
    const std::uint64_t mcus =
        std::uint64_t{mcus_per_row_} * ((frame.height + mcu_height - 1) / mcu_height);

    if (UseTwoThreads()) {
        const int result = DecodePictureTwoThreads(mcus);
        if (result >= 0) {
            return result;
        }
    }
    for (std::uint64_t i = 0; i < mcus; ++i) {
        const int result = DecodeNextMcu(i, mcu.coef, mcu.last);
        if (result != kDecodeOk) {
            return result;
        }
        ReconstructMcu(mcu.coef, mcu.last);
    }
    return kDecodeOk;
}

void CPictureConverter::ReconstructMcu(const std::int16_t (*coef)[64], const std::uint8_t* last,
                                       const std::int16_t* chroma) {
    if (chroma != nullptr) {
        ReconstructComponent(0, coef, last, mcu.plane[0]);
        ColourConvertPlanes(chroma, chroma + 256);
    } else {
        // A greyscale picture's chroma is neutral and not looked at.
        const int components = frame.component_count == 1 ? 1 : 3;
        for (int c = 0; c < components; ++c) {
            ReconstructComponent(c, coef, last, mcu.plane[c]);
        }
        ColourConvertMcu();
    }
    mcu_row.mcu_x += frame.h_factor[0] * 8u;
    if (mcu_row.mcu_x >= frame.width) {
        mcu_row.mcu_x = 0;
        const std::uint32_t n = std::min(frame.v_factor[0] * 8u, frame.height - mcu_row.rows_done);
        fit_.FoldRows(mcu_row.work_rows, n, mcu_row.rows_done);
        mcu_row.rows_done += n;
        if (mcu_row.rows_done >= frame.height) {
            fit_.Finish();
        }
    }
}

bool CPictureConverter::UseTwoThreads() const {
    if (threads != 0) {
        return threads >= 2;
    }
    return std::thread::hardware_concurrency() >= 2 &&
           std::uint64_t{frame.width} * frame.height >= kTwoThreadPixels;
}

namespace {

// The chunks that pass from the entropy decoder to the reconstruction: a ring of a few
// runs of consecutive MCUs, each slot filled by the decoder and then emptied by the
// reconstruction, in order.
class ChunkRing {
public:
    // Enough slots that either thread can run well ahead of the other when the machine
    // is busy and one of them waits for a core.
    static constexpr std::uint32_t kSlots = 16;
    static constexpr std::uint32_t kWordsPerChunk = 32 * 1024; // 64 KiB

    // Room for each MCU's `blocks_per_mcu` coefficient blocks and, with `chroma`, its two
    // transformed chroma planes.
    bool Allocate(std::uint32_t blocks_per_mcu, bool chroma) {
        blocks_per_mcu_ = blocks_per_mcu;
        words_per_mcu_ = blocks_per_mcu * 64 + (chroma ? 2 * 256 : 0);
        mcus_per_chunk_ = std::max<std::uint32_t>(1, kWordsPerChunk / words_per_mcu_);
        const std::size_t mcus = std::size_t{mcus_per_chunk_} * kSlots;
        // Each slot is cleared when it is first filled (see WaitForFreeSlot), so that a
        // picture whose data soon ends pays only for the slots it reaches.
        words_.reset(new (std::nothrow) std::int16_t[mcus * words_per_mcu_]);
        last_.reset(new (std::nothrow) std::uint8_t[mcus * blocks_per_mcu]);
        return words_ && last_;
    }
    std::uint32_t McusPerChunk() const { return mcus_per_chunk_; }
    std::int16_t (*Coef(std::uint64_t chunk, std::uint32_t mcu))[64] {
        return reinterpret_cast<std::int16_t(*)[64]>(&words_[Mcu(chunk, mcu) * words_per_mcu_]);
    }
    std::int16_t* Chroma(std::uint64_t chunk, std::uint32_t mcu) {
        return &words_[Mcu(chunk, mcu) * words_per_mcu_ + std::size_t{blocks_per_mcu_} * 64];
    }
    std::uint8_t* Last(std::uint64_t chunk, std::uint32_t mcu) {
        return &last_[Mcu(chunk, mcu) * blocks_per_mcu_];
    }

    // Each side that finds the ring full (decoder) or empty (reconstruction) sleeps until
    // the other has moved on by half the ring, so that on a busy machine the threads do
    // not wake each other for every chunk.

    // Decoder side: waits until the slot of chunk `chunk` is free.
    void WaitForFreeSlot(std::uint64_t chunk) {
        if (chunk < kSlots) {
            // First use of the slot: cleared, so that the parts of a plane a component
            // does not cover hold zeros, as they do in McuBuffers::plane.
            const std::size_t words = std::size_t{mcus_per_chunk_} * words_per_mcu_;
            std::fill_n(&words_[std::size_t(chunk) * words], words, std::int16_t{0});
            return;
        }
        std::unique_lock lock(mutex_);
        if (chunk - consumed_ < kSlots) {
            return;
        }
        decoder_waiting_ = true;
        freed_.wait(lock, [&] { return chunk - consumed_ <= kSlots / 2; });
        decoder_waiting_ = false;
    }
    // Decoder side: chunk `chunk` holds `mcus` decoded MCUs; `result` other than ok ends
    // the decode after them.
    void Publish(std::uint32_t mcus, int result) {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            counts_[produced_ % kSlots] = mcus;
            ++produced_;
            if (result != CPictureConverter::kDecodeOk) {
                result_ = result;
            }
            wake = reconstruction_waiting_ && produced_ - consumed_ >= kSlots / 2;
        }
        if (wake) {
            filled_.notify_one();
        }
    }
    // Reconstruction side: waits for chunk `chunk`; gives its MCU count, or 0 when the
    // decode ended before it.
    std::uint32_t WaitForChunk(std::uint64_t chunk) {
        std::unique_lock lock(mutex_);
        if (produced_ <= chunk && !ended_) {
            reconstruction_waiting_ = true;
            filled_.wait(lock, [&] { return produced_ - consumed_ >= kSlots / 2 || ended_; });
            reconstruction_waiting_ = false;
        }
        return produced_ > chunk ? counts_[chunk % kSlots] : 0;
    }
    void Release() {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            ++consumed_;
            wake = decoder_waiting_ && produced_ - consumed_ <= kSlots / 2;
        }
        if (wake) {
            freed_.notify_one();
        }
    }
    void End() {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        filled_.notify_one();
    }
    int Result() {
        std::lock_guard lock(mutex_);
        return result_;
    }

private:
    std::size_t Mcu(std::uint64_t chunk, std::uint32_t mcu) const {
        return std::size_t(chunk % kSlots) * mcus_per_chunk_ + mcu;
    }

    std::uint32_t blocks_per_mcu_ = 0;
    std::uint32_t words_per_mcu_ = 0;
    std::uint32_t mcus_per_chunk_ = 0;
    std::unique_ptr<std::int16_t[]> words_;
    std::unique_ptr<std::uint8_t[]> last_;
    std::mutex mutex_;
    std::condition_variable filled_;
    std::condition_variable freed_;
    std::uint64_t produced_ = 0;
    std::uint64_t consumed_ = 0;
    std::uint32_t counts_[kSlots] = {};
    bool ended_ = false;
    bool decoder_waiting_ = false;
    bool reconstruction_waiting_ = false;
    int result_ = CPictureConverter::kDecodeOk;
};

} // namespace

int CPictureConverter::DecodePictureTwoThreads(std::uint64_t mcus) {
    // A greyscale MCU is decoded as three blocks, the two chroma ones left zero.
    std::uint32_t blocks_per_mcu = 3;
    if (frame.component_count == 3) {
        blocks_per_mcu =
            std::uint32_t{frame.mcu_blocks[0]} + frame.mcu_blocks[1] + frame.mcu_blocks[2];
    }
    // Entropy decoding is the larger share of the work for pictures of one block per
    // MCU and component; where luma has more blocks than chroma, the decoding thread also
    // transforms the chroma blocks, which evens out the two threads' loads.
    const bool chroma_here = frame.component_count == 3 && frame.mcu_blocks[0] > 1;
    ChunkRing ring;
    if (!ring.Allocate(blocks_per_mcu, chroma_here)) {
        return -1;
    }
    const std::uint32_t per_chunk = ring.McusPerChunk();
    const std::uint64_t chunks = (mcus + per_chunk - 1) / per_chunk;

    const auto decode = [&] {
        std::uint64_t index = 0;
        for (std::uint64_t chunk = 0; chunk < chunks; ++chunk) {
            ring.WaitForFreeSlot(chunk);
            const std::uint32_t count =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(per_chunk, mcus - index));
            for (std::uint32_t m = 0; m < count; ++m, ++index) {
                std::int16_t(*coef)[64] = ring.Coef(chunk, m);
                std::uint8_t* last = ring.Last(chunk, m);
                const int result = DecodeNextMcu(index, coef, last);
                if (result != kDecodeOk) {
                    ring.Publish(m, result);
                    ring.End();
                    return;
                }
                if (chroma_here) {
                    std::int16_t* chroma = ring.Chroma(chunk, m);
                    ReconstructComponent(1, coef, last, chroma);
                    ReconstructComponent(2, coef, last, chroma + 256);
                }
            }
            ring.Publish(count, kDecodeOk);
        }
        ring.End();
    };
    std::thread decoder;
    try {
        decoder = std::thread(decode);
    } catch (const std::system_error&) {
        return -1; // no second thread to be had: the caller decodes on this one
    }
    for (std::uint64_t chunk = 0; chunk < chunks; ++chunk) {
        const std::uint32_t count = ring.WaitForChunk(chunk);
        for (std::uint32_t m = 0; m < count; ++m) {
            ReconstructMcu(ring.Coef(chunk, m), ring.Last(chunk, m),
                           chroma_here ? ring.Chroma(chunk, m) : nullptr);
        }
        ring.Release();
        if (count < per_chunk && chunk + 1 < chunks) {
            break; // the decode ended early
        }
    }
    decoder.join();
    return ring.Result();
}

} // namespace glintwell
