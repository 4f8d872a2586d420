#pragma once

// Entropy decoding of one scan on two threads when the data has no restart markers to
// divide it at.
//
// A second decoder starts near the middle of the entropy-coded data as if an MCU began
// there, decodes on into storage of its own and records, for every MCU it begins, the bit
// position and its DC predictors. Huffman codes resynchronise: a decoder started at an
// arbitrary bit soon falls into step with the true codeword boundaries. The first decoder,
// decoding from the start as usual, looks at the start of each of its MCUs for a recorded
// one at the same bit position. From the first such point on the two decoders would take
// the same bits with the same tables in the same order, so the second decoder's blocks are
// the true ones; only its DC values are off by the difference of the predictors there,
// which is added back. The first decoder then hands on the second's MCUs instead of
// decoding them and, where the second stopped (at the end of its storage, or before any
// marker or the end of the data), takes over its bit reader and goes on itself.
//
// The second decoder's blocks are taken only from a point where the two decoders' states
// (bit position, block within the MCU, coefficient index) are equal and neither has met a
// marker, so the result is always exactly what one decoder gives. No such point within a
// bounded window (corrupt data, or a stream that does not fall into step), a marker met
// before it, or restarts pending: the first decoder goes on alone.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "BitReader.h"
#include "BufferAllocator.h"
#include "EntropyDecoder.h"
#include "EntropyState.h"
#include "JpegHeaders.h"
#include "McuBuffers.h"

namespace glintwell {

// How a split entropy decoding went.
struct SplitReport {
    bool started = false;        // a second decoder was started
    bool joined = false;         // the first decoder found a point where they agree
    std::uint64_t mcus = 0;      // MCUs in the picture
    std::uint64_t start_mcu = 0; // where the second decoder was estimated to start
    std::uint64_t join_mcu = 0;  // the MCU at which the first decoder joined it
    std::uint64_t taken = 0;     // MCUs the first decoder took from the second
    std::uint64_t unused = 0;    // MCUs the second decoder decoded before the join, in vain
};

class SplitEntropyDecoder {
public:
    // The second decoder of the scan that `headers` (parsed from `file`) describe.
    SplitEntropyDecoder(const JpegHeaders& headers, std::span<const std::uint8_t> file);
    ~SplitEntropyDecoder();
    SplitEntropyDecoder(const SplitEntropyDecoder&) = delete;
    SplitEntropyDecoder& operator=(const SplitEntropyDecoder&) = delete;

    // Readies the second decoder to run beside `main`, whose bit reader stands on the first
    // byte of the scan's data. The second decoder starts `start_permille` thousandths into
    // the data and takes its storage from `allocator`. False (nothing to run) when the scan
    // cannot be split: too little data, no restart marker after the start point, or no
    // memory for the second decoder's storage.
    bool Prepare(const EntropyDecoder& main, std::uint32_t start_permille,
                 BufferAllocator& allocator);

    // The second decoder; runs on a thread of its own until it has filled its storage, met
    // a marker or the end of the data, or is stopped.
    void Run();
    // Asks the second decoder to end soon; it is no longer needed.
    void Stop();

    // Whether Supply may still hand on MCUs.
    bool Active() const { return phase_ == Phase::kWatching || phase_ == Phase::kCopying; }
    // The first decoder, at the start of MCU `index`: true when this has written that MCU's
    // true blocks into `coef` and `last` and done the decoder's bookkeeping for it (MCU
    // count, the marker window at the end of each MCU row); false when the caller decodes
    // it itself.
    bool Supply(EntropyDecoder& main, std::uint64_t index, std::int16_t (*coef)[64],
                std::uint8_t* last);

    SplitReport Report() const { return report_; }

private:
    enum class Phase : std::uint8_t { kOff, kWatching, kCopying, kDone };

    // Where the second decoder stood at the start of one of its MCUs, and the data bytes
    // used at its end.
    struct Record {
        std::uint64_t bit;       // bit position in the scan's data bytes
        std::int16_t dc_pred[3]; // DC predictors
        std::uint32_t used_end;  // data bytes used, counted from the scan's start
    };

    // Waits until the second decoder has recorded more than `count` MCUs or ended; the
    // number recorded then.
    std::uint64_t WaitForRecords(std::uint64_t count);
    bool SecondEnded();
    void GiveUp();
    // Takes the second decoder's reader and state after its last MCU into `main`.
    void TakeOver(EntropyDecoder& main);

    const JpegHeaders& headers_;
    EntropyDecoder second_;
    McuBlocks scratch_; // a greyscale MCU's blocks before its first is stored
    bool restarts_ = false; // the scan has restart intervals
    const std::uint8_t* scan_start_ = nullptr;
    const std::uint8_t* start_ = nullptr; // where the second decoder begins
    std::uint32_t blocks_per_mcu_ = 0;
    std::uint32_t stored_blocks_ = 0; // blocks of each MCU kept in the storage
    std::int8_t block_component_[McuBlocks::kMaxBlocks] = {}; // -1: no DC to correct
    std::uint64_t capacity_ = 0;                               // MCUs the storage holds
    std::uint64_t window_ = 0; // records within which a join must be found
    std::unique_ptr<std::uint8_t[]> storage_; // the records, the blocks and their `last`
    Record* records_ = nullptr;
    std::int16_t* coef_ = nullptr;
    std::uint8_t* last_ = nullptr;
    std::uint32_t start_bytes_ = 0; // data bytes before start_

    // Shared between the threads.
    std::atomic<std::uint64_t> recorded_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable progress_;
    bool ended_ = false;         // under mutex_
    bool first_waiting_ = false; // under mutex_

    // The first decoder's side.
    Phase phase_ = Phase::kOff;
    std::uint64_t next_record_ = 0; // first record not yet behind the first decoder
    std::uint64_t base_ = 0;        // true MCU index of the second decoder's MCU 0
    std::uint16_t dc_delta_[3] = {};
    SplitReport report_;
};

} // namespace glintwell
