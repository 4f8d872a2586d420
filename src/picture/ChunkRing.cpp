// The ring of coefficient chunks between the entropy decoding thread and the
// reconstruction thread.

#include "ChunkRing.h"

#include <algorithm>
#include <cstddef>

namespace glintwell {

bool ChunkRing::Allocate(std::uint32_t blocks_per_mcu, bool chroma, BufferAllocator& allocator) {
    blocks_per_mcu_ = blocks_per_mcu;
    words_per_mcu_ = blocks_per_mcu * 64 + (chroma ? 2 * 256 : 0);
    mcus_per_chunk_ = std::max<std::uint32_t>(1, kWordsPerChunk / words_per_mcu_);
    const std::size_t mcus = std::size_t{mcus_per_chunk_} * kSlots;
    // Each slot is cleared when it is first filled (see WaitForFreeSlot), so that a
    // picture whose data soon ends pays only for the slots it reaches.
    const std::size_t word_bytes = mcus * words_per_mcu_ * sizeof(std::int16_t);
    storage_ = allocator.Allocate(word_bytes + mcus * blocks_per_mcu);
    if (!storage_) {
        return false;
    }
    words_ = reinterpret_cast<std::int16_t*>(storage_.get());
    last_ = storage_.get() + word_bytes;
    return true;
}

void ChunkRing::WaitForFreeSlot(std::uint64_t chunk) {
    if (chunk < kSlots) {
        // First use of the slot: cleared, so that the parts of a plane a component
        // does not cover hold zeros, as they do in McuPlanes.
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

void ChunkRing::Publish(std::uint32_t mcus, int result) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        counts_[produced_ % kSlots] = mcus;
        ++produced_;
        if (result != EntropyDecoder::kDecodeOk) {
            result_ = result;
        }
        wake = reconstruction_waiting_ && produced_ - consumed_ >= kSlots / 2;
    }
    if (wake) {
        filled_.notify_one();
    }
}

std::uint32_t ChunkRing::WaitForChunk(std::uint64_t chunk) {
    std::unique_lock lock(mutex_);
    if (produced_ <= chunk && !ended_) {
        reconstruction_waiting_ = true;
        filled_.wait(lock, [&] { return produced_ - consumed_ >= kSlots / 2 || ended_; });
        reconstruction_waiting_ = false;
    }
    return produced_ > chunk ? counts_[chunk % kSlots] : 0;
}

void ChunkRing::Release() {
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

void ChunkRing::End() {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    filled_.notify_one();
}

} // namespace glintwell
