#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "BufferAllocator.h"
#include "EntropyDecoder.h"

namespace glintwell {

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
    // transformed chroma planes, from `allocator`. False when the memory cannot be had.
    bool Allocate(std::uint32_t blocks_per_mcu, bool chroma, BufferAllocator& allocator);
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
    void WaitForFreeSlot(std::uint64_t chunk);
    // Decoder side: chunk `chunk` holds `mcus` decoded MCUs; `result` other than ok ends
    // the decode after them.
    void Publish(std::uint32_t mcus, int result);
    // Reconstruction side: waits for chunk `chunk`; gives its MCU count, or 0 when the
    // decode ended before it.
    std::uint32_t WaitForChunk(std::uint64_t chunk);
    // Reconstruction side: done with the oldest chunk it waited for.
    void Release();
    // Decoder side: no more chunks come.
    void End();
    // The decode's result: ok, or the first failure published.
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
    std::unique_ptr<std::uint8_t[]> storage_;
    std::int16_t* words_ = nullptr;
    std::uint8_t* last_ = nullptr;
    std::mutex mutex_;
    std::condition_variable filled_;
    std::condition_variable freed_;
    std::uint64_t produced_ = 0;
    std::uint64_t consumed_ = 0;
    std::uint32_t counts_[kSlots] = {};
    bool ended_ = false;
    bool decoder_waiting_ = false;
    bool reconstruction_waiting_ = false;
    int result_ = EntropyDecoder::kDecodeOk;
};

} // namespace glintwell
