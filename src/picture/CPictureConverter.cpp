// The conversion as a whole: the header parse, the MCU loop on one thread or two, and
// the refusals.

#include "CPictureConverter.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>

#include "ChunkRing.h"
#include "EntropyDecoder.h"
#include "ExifOrientation.h"
#include "JpegTransform.h"
#include "ScreenRaster.h"
#include "StopRequest.h"

namespace glintwell {
namespace {

// What the MCU loops end with when the conversion is asked to stop.
constexpr int kStopRequested = -2;

} // namespace

CPictureConverter::CPictureConverter(BufferAllocator& allocator) : allocator_(allocator) {}

ConversionResult CPictureConverter::Convert(std::span<const std::uint8_t> jpeg,
                                            std::span<std::uint8_t> raster) {
    split_report_ = SplitReport{};
    if (jpeg.data() == nullptr || raster.size() < kRasterBytes) {
        return {Refusal::kNoBuffers};
    }
    ConversionResult result = ConvertPicture(jpeg, raster.data());
    // Whatever went wrong, a file that does not even begin like a JPEG is best described
    // as not being one.
    if (!result.ok() && (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)) {
        result.refusal = Refusal::kNotJpeg;
    }
    return result;
}

ConversionResult CPictureConverter::ConvertPicture(std::span<const std::uint8_t> jpeg,
                                                   std::uint8_t* raster) {
    const Refusal parsed = ParseJpegHeaders(jpeg, headers_);
    if (parsed != Refusal::kNone) {
        return {parsed};
    }
    // A picture stored turned or mirrored is fitted as it is meant to be seen.
    if (!reconstruction_.Begin(raster, ReadExifOrientation(jpeg), allocator_, fit_)) {
        return {Refusal::kOutOfMemory};
    }
    EntropyDecoder decoder(headers_, jpeg);
    int result = UseTwoThreads() ? DecodeTwoThreads(decoder) : -1;
    if (result < 0) {
        result = DecodeOneThread(decoder);
    }
    reconstruction_.End();

    if (result == kStopRequested) {
        return {Refusal::kStopped};
    }
    if (result == EntropyDecoder::kOutOfData) {
        return {Refusal::kDataEndsEarly};
    }
    if (result != EntropyDecoder::kDecodeOk) {
        return {Refusal::kComponentCount};
    }
    return {};
}

bool CPictureConverter::StopRequested() const {
    return stop_ != nullptr && stop_->Requested();
}

int CPictureConverter::DecodeOneThread(EntropyDecoder& decoder) {
    McuBlocks blocks;
    for (std::uint64_t i = 0; i < headers_.mcus; ++i) {
        if (i % headers_.mcus_per_row == 0 && StopRequested()) {
            return kStopRequested;
        }
        const int result = decoder.DecodeNextMcu(i, blocks.coef, blocks.last);
        if (result != EntropyDecoder::kDecodeOk) {
            return result;
        }
        reconstruction_.AddMcu(blocks.coef, blocks.last);
    }
    return EntropyDecoder::kDecodeOk;
}

bool CPictureConverter::UseTwoThreads() const {
    if (threads_ != 0) {
        return threads_ >= 2;
    }
    return std::thread::hardware_concurrency() >= 2 &&
           std::uint64_t{headers_.frame.width} * headers_.frame.height >= kTwoThreadPixels;
}

int CPictureConverter::DecodeTwoThreads(EntropyDecoder& decoder) {
    const FrameHeader& frame = headers_.frame;
    const std::uint64_t mcus = headers_.mcus;
    // A greyscale MCU is decoded as three blocks, the two chroma ones left zero.
    const std::uint32_t blocks_per_mcu = headers_.BlocksPerMcu();
    // Entropy decoding is the larger share of the work for pictures of one block per
    // MCU and component; where luma has more blocks than chroma, the decoding thread also
    // transforms the chroma blocks, which evens out the two threads' loads.
    const bool chroma_here = frame.component_count == 3 && frame.mcu_blocks[0] > 1;
    ChunkRing ring;
    if (!ring.Allocate(blocks_per_mcu, chroma_here, allocator_)) {
        return -1;
    }
    // The second entropy decoder, when the data is split (started with the decoding thread).
    std::optional<SplitEntropyDecoder> split_decoder;
    if (split_entropy_) {
        split_decoder.emplace(headers_, decoder.File());
        if (!split_decoder->Prepare(decoder, split_permille_, allocator_)) {
            split_decoder.reset();
        }
    }
    const std::uint32_t per_chunk = ring.McusPerChunk();
    const std::uint64_t chunks = (mcus + per_chunk - 1) / per_chunk;

    const auto decode = [&] {
        std::uint64_t index = 0;
        for (std::uint64_t chunk = 0; chunk < chunks; ++chunk) {
            ring.WaitForFreeSlot(chunk);
            if (StopRequested()) {
                ring.Publish(0, kStopRequested);
                ring.End();
                return;
            }
            const std::uint32_t count =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(per_chunk, mcus - index));
            for (std::uint32_t m = 0; m < count; ++m, ++index) {
                std::int16_t(*coef)[64] = ring.Coef(chunk, m);
                std::uint8_t* last = ring.Last(chunk, m);
                const int result =
                    split_decoder && split_decoder->Active() &&
                            split_decoder->Supply(decoder, index, coef, last)
                        ? EntropyDecoder::kDecodeOk
                        : decoder.DecodeNextMcu(index, coef, last);
                if (result != EntropyDecoder::kDecodeOk) {
                    ring.Publish(m, result);
                    ring.End();
                    return;
                }
                if (chroma_here) {
                    std::int16_t* chroma = ring.Chroma(chunk, m);
                    TransformComponent(headers_, 1, coef, last, chroma);
                    TransformComponent(headers_, 2, coef, last, chroma + 256);
                }
            }
            ring.Publish(count, EntropyDecoder::kDecodeOk);
        }
        ring.End();
    };
    std::thread split_thread;
    if (split_decoder) {
        try {
            split_thread = std::thread([&] { split_decoder->Run(); });
        } catch (const std::system_error&) {
            split_decoder.reset(); // no third thread: the data is not split
        }
    }
    // Stops and waits for the second entropy decoder, whatever way the decoding ends.
    const auto end_split = [&] {
        if (split_thread.joinable()) {
            split_decoder->Stop();
            split_thread.join();
            split_report_ = split_decoder->Report();
        }
    };
    std::thread decoding_thread;
    try {
        decoding_thread = std::thread(decode);
    } catch (const std::system_error&) {
        end_split();
        split_report_ = SplitReport{};
        return -1; // no second thread to be had: the caller decodes on this one
    }
    for (std::uint64_t chunk = 0; chunk < chunks; ++chunk) {
        const std::uint32_t count = ring.WaitForChunk(chunk);
        for (std::uint32_t m = 0; m < count; ++m) {
            reconstruction_.AddMcu(ring.Coef(chunk, m), ring.Last(chunk, m),
                                   chroma_here ? ring.Chroma(chunk, m) : nullptr);
        }
        ring.Release();
        if (count < per_chunk && chunk + 1 < chunks) {
            break; // the decode ended early
        }
    }
    decoding_thread.join();
    end_split();
    return ring.Result();
}

} // namespace glintwell
