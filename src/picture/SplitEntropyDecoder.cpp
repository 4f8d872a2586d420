// The entropy decoding of one scan split between two threads (see SplitEntropyDecoder.h).

#include "SplitEntropyDecoder.h"

#include <algorithm>
#include <cstring>

namespace glintwell {
namespace {

// The data bytes that the bit reader takes from [from, to): a 0xFF followed (after any
// further 0xFF fill bytes) by a zero is one data byte 0xFF. -1 when a marker, or the end of
// the file at `file_end`, comes among them.
std::int64_t DataBytesBetween(const std::uint8_t* from, const std::uint8_t* to,
                              const std::uint8_t* file_end) {
    std::int64_t count = 0;
    const std::uint8_t* p = from;
    while (p < to) {
        const void* ff = std::memchr(p, 0xFF, static_cast<std::size_t>(to - p));
        if (ff == nullptr) {
            count += to - p;
            break;
        }
        const auto* q = static_cast<const std::uint8_t*>(ff);
        count += q - p;
        ++q;
        while (q < file_end && *q == 0xFF) {
            ++q;
        }
        if (q == file_end || *q != 0) {
            return -1;
        }
        ++count;
        p = q + 1;
    }
    return count;
}

// The bit position that `reader` has reached, in the data bytes since `first_byte` data
// bytes before it started.
std::uint64_t BitPosition(const BitReader& reader, std::uint64_t first_byte) {
    return 8 * (first_byte + reader.bytes_fetched) - reader.bits_left;
}

// A window of MCUs within which the first decoder must find the second's bit position.
constexpr std::uint64_t kMinWindow = 2048;
// The most the second decoder's blocks may take.
constexpr std::uint64_t kMaxStorageBytes = std::uint64_t{256} << 20;
// Storage beyond the estimate of the MCUs from the start point to the end, for pictures
// whose second half takes fewer bits per MCU than the first.
constexpr std::uint64_t kSpareDivisor = 8;

} // namespace

SplitEntropyDecoder::SplitEntropyDecoder(const JpegHeaders& headers,
                                         std::span<const std::uint8_t> file)
    : headers_(headers), second_(headers, file) {}
SplitEntropyDecoder::~SplitEntropyDecoder() = default;

bool SplitEntropyDecoder::Prepare(const EntropyDecoder& main, std::uint32_t start_permille,
                                  BufferAllocator& allocator) {
    const FrameHeader& frame = headers_.frame;
    const std::uint64_t mcus = headers_.mcus;
    const std::uint32_t blocks_per_mcu = headers_.BlocksPerMcu();
    report_ = SplitReport{};
    report_.mcus = mcus;
    if (mcus < 2 || blocks_per_mcu > McuBlocks::kMaxBlocks || main.Reader().read_pos == nullptr) {
        return false;
    }
    scan_start_ = main.Reader().read_pos;
    const std::uint8_t* file_end = main.File().data() + main.File().size();
    if (file_end <= scan_start_ || static_cast<std::size_t>(file_end - scan_start_) < 2) {
        return false;
    }
    const std::size_t data = static_cast<std::size_t>(file_end - scan_start_);
    if (start_permille == 0 || start_permille >= 1000) {
        return false;
    }
    const std::uint8_t* aim =
        scan_start_ + std::max<std::size_t>(1, data / 1000 * start_permille +
                                                   data % 1000 * start_permille / 1000);
    restarts_ = headers_.restart_interval != 0;
    std::uint64_t start_mcu = 0;
    if (restarts_) {
        // Right after the first restart marker from there on; the markers before it tell
        // which MCU that is, as long as the data is what it says.
        std::uint64_t markers = 0;
        start_ = nullptr;
        for (const std::uint8_t* p = scan_start_; p + 1 < file_end;) {
            const void* ff = std::memchr(p, 0xFF, static_cast<std::size_t>(file_end - p));
            if (ff == nullptr) {
                break;
            }
            const auto* q = static_cast<const std::uint8_t*>(ff);
            while (q + 1 < file_end && q[1] == 0xFF) {
                ++q; // fill bytes: the marker's own 0xFF is the last of them
            }
            if (q + 1 >= file_end) {
                break;
            }
            const std::uint8_t code = q[1];
            if (code == 0) {
                p = q + 2;
                continue;
            }
            if (code < 0xD0 || code > 0xD7) {
                break; // another marker: the end of the scan, or damage
            }
            ++markers;
            if (q + 2 >= aim) {
                start_ = q + 2;
                break;
            }
            p = q + 2;
        }
        start_mcu = markers * headers_.restart_interval;
        if (start_ == nullptr || start_mcu == 0 || start_mcu >= mcus || file_end - start_ < 2) {
            return false;
        }
        capacity_ = mcus - start_mcu;
        window_ = capacity_;
        base_ = start_mcu;
    } else {
        // Where the second decoder begins: not directly after a 0xFF, which may be one half
        // of a stuffed byte or the start of a marker.
        start_ = aim;
        while (start_ < file_end && start_[-1] == 0xFF) {
            ++start_;
        }
        if (file_end - start_ < 2) {
            return false;
        }
        start_mcu = std::min<std::uint64_t>(
            mcus - 1, mcus * static_cast<std::uint64_t>(start_ - scan_start_) / data);
        capacity_ = std::min<std::uint64_t>(mcus, mcus - start_mcu + mcus / kSpareDivisor + 64);
    }
    report_.start_mcu = start_mcu;
    // No more MCUs than the data after the start can hold (every block takes at least two
    // bits), whatever size the headers claim, and a bound on the storage as a whole; where
    // the second decoder's storage ends, the first decoder goes on from its state.
    const std::uint64_t stored = frame.component_count == 3 ? blocks_per_mcu : 1;
    capacity_ = std::min<std::uint64_t>(
        capacity_,
        std::min<std::uint64_t>(4 * static_cast<std::uint64_t>(file_end - start_) / stored + 64,
                                kMaxStorageBytes / (stored * 64 * sizeof(std::int16_t))));
    window_ = std::min(window_, capacity_);
    if (!restarts_) {
        window_ =
            std::min<std::uint64_t>(capacity_, std::max<std::uint64_t>(kMinWindow, mcus / 16));
    }

    blocks_per_mcu_ = blocks_per_mcu;
    // A greyscale MCU's two neutral chroma blocks are not stored.
    stored_blocks_ = frame.component_count == 3 ? blocks_per_mcu : 1;
    int b = 0;
    if (frame.component_count == 3) {
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < frame.mcu_blocks[c] && b < McuBlocks::kMaxBlocks; ++i) {
                block_component_[b++] = static_cast<std::int8_t>(c);
            }
        }
    } else {
        block_component_[b++] = 0;
    }
    for (; b < McuBlocks::kMaxBlocks; ++b) {
        block_component_[b] = -1; // neutral chroma of a greyscale picture
    }

    // One buffer: the records, then the blocks (64-byte aligned from the buffer's start),
    // then the highest index of each block.
    const std::size_t blocks = static_cast<std::size_t>(capacity_) * stored_blocks_;
    const std::size_t record_bytes =
        (static_cast<std::size_t>(capacity_) * sizeof(Record) + 63) & ~std::size_t{63};
    const std::size_t coef_bytes = blocks * 64 * sizeof(std::int16_t);
    storage_ = allocator.Allocate(record_bytes + coef_bytes + blocks);
    if (!storage_) {
        return false;
    }
    records_ = reinterpret_cast<Record*>(storage_.get());
    coef_ = reinterpret_cast<std::int16_t*>(storage_.get() + record_bytes);
    last_ = storage_.get() + record_bytes + coef_bytes;
    recorded_.store(0);
    stop_.store(false);
    ended_ = false;
    next_record_ = 0;
    phase_ = Phase::kWatching;
    report_.started = true;
    return true;
}

void SplitEntropyDecoder::Run() {
    // After a restart the bit reader counts from the restart; without restarts, from the
    // scan's start.
    const std::span<const std::uint8_t> file = second_.File();
    const std::int64_t before =
        restarts_ ? 0 : DataBytesBetween(scan_start_, start_, file.data() + file.size());
    std::uint64_t count = 0;
    if (before >= 0 && before < (std::int64_t{1} << 31)) {
        start_bytes_ = static_cast<std::uint32_t>(before);
        second_.Start(start_);
        BitReader& reader = second_.Reader();
        EntropyState& entropy = second_.State();
        for (; count < capacity_; ++count) {
            if ((count & 63) == 0 && stop_.load(std::memory_order_relaxed)) {
                break;
            }
            const BitReader reader_before = reader;
            const EntropyState entropy_before = entropy;
            Record& record = records_[count];
            record.bit = BitPosition(reader, start_bytes_);
            std::copy_n(entropy.dc_pred, 3, record.dc_pred);
            auto* coef = reinterpret_cast<std::int16_t(*)[64]>(&coef_[count * stored_blocks_ * 64]);
            std::uint8_t* last = &last_[count * stored_blocks_];
            // From a restart marker on, the second decoder is the first one's exact double
            // (markers, restarts and all) once the MCU number is right, which the first
            // decoder checks when it gets there; from an arbitrary bit it takes only MCUs
            // whose bits lie wholly before any marker or the end of the data.
            const bool whole = stored_blocks_ == blocks_per_mcu_;
            std::int16_t(*into)[64] = whole ? coef : scratch_.coef;
            std::uint8_t* into_last = whole ? last : scratch_.last;
            const int result = restarts_ ? second_.DecodeNextMcu(base_ + count, into, into_last)
                                         : second_.DecodeMcu(into, into_last);
            if (!whole) {
                std::copy_n(scratch_.coef[0], 64, coef[0]);
                last[0] = scratch_.last[0];
            }
            if (result != EntropyDecoder::kDecodeOk ||
                (!restarts_ && reader.data_stop != BitReader::kNoStop)) {
                // Not an MCU the first decoder could take: the state before it is kept.
                reader = reader_before;
                entropy = entropy_before;
                break;
            }
            record.used_end = start_bytes_ + reader.BytesUsed();
            recorded_.store(count + 1, std::memory_order_release);
            if ((count & 63) == 63) {
                std::lock_guard lock(mutex_);
                if (first_waiting_) {
                    progress_.notify_one();
                }
            }
        }
    }
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    progress_.notify_one();
}

void SplitEntropyDecoder::Stop() {
    stop_.store(true, std::memory_order_relaxed);
}

std::uint64_t SplitEntropyDecoder::WaitForRecords(std::uint64_t count) {
    std::uint64_t recorded = recorded_.load(std::memory_order_acquire);
    if (recorded > count) {
        return recorded;
    }
    std::unique_lock lock(mutex_);
    first_waiting_ = true;
    progress_.wait(lock, [&] {
        recorded = recorded_.load(std::memory_order_acquire);
        return recorded > count || ended_;
    });
    first_waiting_ = false;
    return recorded_.load(std::memory_order_acquire);
}

bool SplitEntropyDecoder::SecondEnded() {
    std::lock_guard lock(mutex_);
    return ended_;
}

void SplitEntropyDecoder::GiveUp() {
    phase_ = Phase::kOff;
    Stop();
}

bool SplitEntropyDecoder::Supply(EntropyDecoder& main, std::uint64_t index,
                                 std::int16_t (*coef)[64], std::uint8_t* last) {
    BitReader& main_reader = main.Reader();
    EntropyState& main_state = main.State();
    if (phase_ == Phase::kWatching && restarts_) {
        if (index < base_) {
            return false;
        }
        // The second decoder began right after the restart marker where the first one's
        // restart before MCU base_ must land.
        BitReader restarted = main_reader;
        if (index != base_ || main_state.restart_pending == 0 || !restarted.Restart() ||
            restarted.read_pos != start_) {
            GiveUp();
            return false;
        }
        phase_ = Phase::kCopying;
        report_.joined = true;
        report_.join_mcu = index;
    } else if (phase_ == Phase::kWatching) {
        // Until its reader has fetched up to the second decoder's start, the first decoder
        // cannot be there yet.
        if (main_reader.read_pos < start_ && main_reader.data_stop == BitReader::kNoStop) {
            return false;
        }
        if (main_state.restart_pending != 0 || main_state.marker_hit != 0 ||
            main_reader.data_stop != BitReader::kNoStop) {
            GiveUp(); // a marker or a restart on the way: the states can no longer agree
            return false;
        }
        const std::uint64_t bit = BitPosition(main_reader, 0);
        for (;;) {
            const std::uint64_t recorded = WaitForRecords(next_record_);
            while (next_record_ < recorded && records_[next_record_].bit < bit) {
                ++next_record_;
            }
            if (next_record_ >= window_) {
                GiveUp(); // no point of agreement within the window
                return false;
            }
            if (next_record_ < recorded) {
                break;
            }
            if (SecondEnded() && next_record_ >= recorded_.load(std::memory_order_acquire)) {
                GiveUp(); // the second decoder ended before this point
                return false;
            }
        }
        const Record& record = records_[next_record_];
        if (record.bit != bit) {
            return false;
        }
        phase_ = Phase::kCopying;
        base_ = index - next_record_;
        for (int c = 0; c < 3; ++c) {
            dc_delta_[c] =
                static_cast<std::uint16_t>(static_cast<std::uint16_t>(main_state.dc_pred[c]) -
                                           static_cast<std::uint16_t>(record.dc_pred[c]));
        }
        report_.joined = true;
        report_.join_mcu = index;
        report_.unused = next_record_;
    }
    if (phase_ != Phase::kCopying) {
        return false;
    }
    const std::uint64_t m = index - base_;
    const std::uint64_t recorded = WaitForRecords(m);
    if (m >= recorded) {
        TakeOver(main);
        return false;
    }
    const std::size_t first_block = static_cast<std::size_t>(m) * stored_blocks_;
    std::memcpy(coef, &coef_[first_block * 64],
                std::size_t{stored_blocks_} * 64 * sizeof(std::int16_t));
    std::memcpy(last, &last_[first_block], stored_blocks_);
    for (std::uint32_t b = stored_blocks_; b < blocks_per_mcu_; ++b) {
        std::fill_n(coef[b], 64, std::int16_t{0}); // neutral chroma
        last[b] = 0;
    }
    for (std::uint32_t b = 0; b < stored_blocks_; ++b) {
        const int c = block_component_[b];
        if (c >= 0) {
            coef[b][0] =
                static_cast<std::int16_t>(static_cast<std::uint16_t>(coef[b][0]) + dc_delta_[c]);
        }
    }
    // What DecodeNextMcu does after a clean MCU (with restarts, the state is taken whole
    // from the second decoder if the first goes on after it).
    main_state.CountMcu();
    if (headers_.mcus_per_row != 0 && (index + 1) % headers_.mcus_per_row == 0) {
        main_state.ClearMarker(records_[m].used_end);
    }
    ++report_.taken;
    return true;
}

void SplitEntropyDecoder::TakeOver(EntropyDecoder& main) {
    BitReader& main_reader = main.Reader();
    EntropyState& main_state = main.State();
    if (restarts_) {
        // The second decoder's state is the first one's, counted alike since the restart.
        main_reader = second_.Reader();
        main_state = second_.State();
        phase_ = Phase::kDone;
        return;
    }
    // The second decoder has ended (WaitForRecords saw it): its reader stands after its
    // last recorded MCU, in the data bytes after start_.
    const BitReader& reader = second_.Reader();
    main_reader.read_pos = reader.read_pos;
    main_reader.bit_buffer = reader.bit_buffer;
    main_reader.bits_left = reader.bits_left;
    main_reader.bytes_fetched = start_bytes_ + reader.bytes_fetched;
    main_reader.data_stop = BitReader::kNoStop;
    main_reader.stop_count = 0;
    for (int c = 0; c < 3; ++c) {
        main_state.dc_pred[c] = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(second_.State().dc_pred[c]) + dc_delta_[c]);
    }
    main_state.run_length = second_.State().run_length;
    main_state.coef_value = second_.State().coef_value;
    phase_ = Phase::kDone;
}

} // namespace glintwell
