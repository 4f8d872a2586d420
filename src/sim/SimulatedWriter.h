#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Clock.h"
#include "Packet.h"
#include "UsbBackend.h"

namespace glintwell {

// One request as the simulated writer received it.
struct RecordedRequest {
    PacketHeader header;            // decoded field by field; all zero if fewer than 32 bytes came
    std::vector<std::uint8_t> data; // every byte after the header, as it arrived
    std::size_t size = 0;           // bytes in the transfer, header included
};

// Ways of answering a request badly.
enum class ReplyFault {
    None,
    NoAnswer, // the writer stays silent: the read runs out and fails
    Empty,    // an empty transfer
    Short,    // 12 bytes, less than a packet header
    Garbled,  // a whole header of noise: an unknown reply code and a nonsense data length
};

// A writer that lives in the process: the device side of the protocol behind the transport's
// backend interface. It answers identify, the region query, erase, block writes and the
// further commands, keeps an emulated flash memory, can be any writer type, records every
// request it receives and fails on request.
//
// Typical use:
//     SimulatedWriter writer(16);
//     UsbTransport transport(writer);        // the transport talks to it
//     ... run the job ...
//     writer.Requests(); writer.ReadMemory(address, length);
//
// It is as strict as a writer:
// - Replies wait in the IN endpoint until they are read, in order; a reply that comes after
//   the host stopped waiting is still there for the next read, also after a close and the
//   next open (only a pulled cable empties the endpoint). Replies may take time: the time
//   runs on a clock (SetClock), and a read waits on it for at most the read limit.
// - Flash is erased in whole 131,072-byte sectors: erase sets 0xFF over every sector that
//   the range asked for touches and makes it writable; a block write (and a plain data
//   write) is refused with reply code 6 when any byte of its range was not erased since it
//   was last written, and it writes its whole data, padding included, as sent. Memory never
//   erased reads 0xFF and is not writable.
// - A block write longer than the type's largest block (8,192 bytes for types 2 and 6 to 15,
//   else 65,536) is refused.
// - The CRC write erases its own range when its first block (offset 0) arrives, as the
//   writer does for its update commands; its blocks must follow each other without a gap,
//   and the checksum command must come right before its last block and carry the CRC of
//   every byte of the write, that block's included, or that block is refused. Its first
//   block may be 16,384 bytes for types 2 and 6 to 15. The program image goes to a buffer
//   of its own.
//
// All members may be called from any thread; each call is atomic.
class SimulatedWriter final : public UsbBackend {
public:
    // What the writer reports in its identify reply (parameters 0 to 3).
    struct Identity {
        std::uint32_t type = 16;
        std::uint32_t variant = 0;
        std::uint32_t variantFlag = 0;
        std::uint32_t extra = 0;
    };

    static constexpr std::uint32_t kDefaultRegion3Address = 0x00400000;
    // Error code that a refused block write carries in parameter 0.
    static constexpr std::uint32_t kWriteRefusedCode = 0x21;

    SimulatedWriter();
    explicit SimulatedWriter(std::uint32_t type);
    explicit SimulatedWriter(const Identity& identity);
    // Takes itself out of the transport if it is still the transport's backend.
    ~SimulatedWriter() override;
    SimulatedWriter(const SimulatedWriter&) = delete;
    SimulatedWriter& operator=(const SimulatedWriter&) = delete;

    // --- The backend interface
    // `present` false (SetPresent) or a pulled cable: no writer, Open fails.
    bool Open() override;
    void Close() override;
    int Write(std::span<const std::uint8_t> bytes) override;
    // Waits on the writer's clock for at most the read limit (SetReadLimit).
    int Read(std::span<std::uint8_t> buffer) override;
    int ReadWithin(std::span<std::uint8_t> buffer, std::chrono::milliseconds limit) override;

    // Called after each Close that ends an open (the end of every job), on the closing
    // thread and outside the writer's lock, so it may read the writer's memory.
    void SetClosedHandler(std::function<void()> handler);

    // Where the writer's time runs (it is read and waited on, and must outlive the writer).
    // By default the writer keeps a clock of its own that jumps ahead instead of waiting, so
    // a slow reply never costs real time.
    void SetClock(Clock& clock);
    // How long the host's read waits for a reply (kReplyWaitLimit unless set).
    void SetReadLimit(std::chrono::milliseconds limit);

    // --- What the writer is
    void SetIdentity(const Identity& identity);
    Identity GetIdentity() const;
    void SetType(std::uint32_t type);
    void SetVariant(std::uint32_t variant, std::uint32_t variantFlag);
    void SetExtra(std::uint32_t extra);
    // Answer to the region query for region 3 (other regions: 0xFFFFFFFF with flag 0).
    void SetRegion3(std::uint32_t address, std::uint32_t flag = 1);
    // Reply parameters 0 to 3 of the information query.
    void SetInfo(const std::array<std::uint32_t, 4>& info);
    // Answer to the can-program query: when it cannot, reply code 6 with parameter 0 = 3 and
    // parameter 1 = `statusBits` (1 file open, 2 real-time active).
    void SetProgramStatus(bool canProgram, std::uint32_t statusBits = 0);

    // --- Faults on request (all off at construction)
    void SetPresent(bool present);         // false: no writer, Open fails, held replies lost
    void FailIdentify(bool fail = true);   // identify answered with reply code 6
    void RefuseRegion(bool refuse = true); // region query answered with reply code 6
    void FailErase(bool fail = true, std::uint32_t detail = 7); // reply 6, detail in parameter 2
    // Block write number `k` (0 first, counted from the last Open) answered with reply
    // code 6 and `code` in parameter 0; nothing is written.
    void FailBlockWriteAt(std::size_t k, std::uint32_t code = kWriteRefusedCode);
    // Every request with command `code` is answered badly in the given way (None clears it).
    void SetReplyFault(std::uint16_t code, ReplyFault fault);
    // Every reply to command `code` comes `delay` after its request (a slow erase, say).
    void SetReplyDelay(std::uint16_t code, std::chrono::milliseconds delay);
    // The reply to request `k` (counted as RequestCount() counts) comes just after the
    // host's read has stopped waiting for it; it then waits for the next read. Once.
    void ReplyLateTo(std::size_t k);
    // The cable is pulled as block write `k` (0 first, counted from the last Open) goes out:
    // that transfer and everything after it fails, the replies held are lost and the writer
    // is gone until SetPresent(true).
    void UnplugAtBlockWrite(std::size_t k);
    // The flash keeps a wrong byte (its lowest bit flipped) at `address` whenever a write
    // covers it.
    void CorruptFlashAt(std::uint32_t address);
    // The next transfers to the writer end with these results (kTransferFailed,
    // kTransferTimeoutAtStart, 0 ...) instead of being taken; one result per transfer.
    void QueueWriteResults(std::vector<int> results);
    // Full control: for each request, the raw reply to give instead of the writer's own, or
    // nothing to answer normally. `index` counts the requests from 0.
    using ReplyOverride = std::function<std::optional<std::vector<std::uint8_t>>(
        const RecordedRequest& request, std::size_t index)>;
    void SetReplyOverride(ReplyOverride override);
    void ClearFaults();

    // --- What happened
    bool IsOpen() const;
    int OpenCount() const; // successful opens
    std::size_t HeldReplies() const; // replies waiting in the IN endpoint
    std::vector<RecordedRequest> Requests() const;
    std::size_t RequestCount() const;
    std::vector<RecordedRequest> RequestsWithCode(std::uint16_t code) const;
    void ClearRequests();

    std::vector<std::string> TextsReceived() const;                              // command 7
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ValuesReceived() const; // command 9
    std::vector<std::uint8_t> ProgramImageReceived() const;                      // command 2
    std::vector<std::uint32_t> ChecksumsReceived() const;                        // command 0x25
    // CRC-32/JAMCRC register over every byte of the CRC write's blocks since its first
    // block at offset 0 (what a correct checksum command reports, once the last block is in).
    std::uint32_t CheckedWriteCrc() const;

    // --- The emulated flash
    // `length` bytes from `address`; bytes never written read 0xFF. Addresses past the top of
    // the 32-bit space read 0xFF too.
    std::vector<std::uint8_t> ReadMemory(std::uint32_t address, std::size_t length) const;
    // Puts bytes into memory directly (an old picture, say); they count as written.
    void PreloadMemory(std::uint32_t address, std::span<const std::uint8_t> bytes);

private:
    struct Page;
    using Reply = std::vector<std::uint8_t>;
    struct HeldReply {
        Reply bytes;
        Clock::TimePoint readyAt;
    };
    // The default clock: sleeping moves its time on at once.
    class JumpingClock final : public Clock {
    public:
        TimePoint Now() override { return now_; }
        void SleepFor(std::chrono::milliseconds duration) override { now_ += duration; }

    private:
        TimePoint now_{};
    };

    int TakeReply(std::span<std::uint8_t> buffer, std::chrono::milliseconds limit);
    std::uint32_t MaxBlock() const;
    Reply Answer(const RecordedRequest& request);
    Reply AnswerWriteBlock(const RecordedRequest& request, bool plainData);
    Reply AnswerWriteChecked(const RecordedRequest& request);
    Reply AnswerReadMemory(const RecordedRequest& request);
    Reply AnswerProgramImage(const RecordedRequest& request);
    Reply Faulty(ReplyFault fault, const RecordedRequest& request) const;

    bool Erase(std::uint64_t address, std::uint64_t length);
    bool Program(std::uint64_t address, std::span<const std::uint8_t> bytes, bool needErased);
    void CopyOut(std::uint64_t address, std::span<std::uint8_t> out) const;
    Page* PageAt(std::uint32_t index, bool create);
    const Page* PageAt(std::uint32_t index) const;

    mutable std::mutex mutex_;
    JumpingClock ownClock_;
    Clock* clock_ = &ownClock_;
    std::chrono::milliseconds readLimit_ = kReplyWaitLimit;
    Identity identity_;
    std::uint32_t region3Address_ = kDefaultRegion3Address;
    std::uint32_t region3Flag_ = 1;
    std::array<std::uint32_t, 4> info_{};
    bool canProgram_ = true;
    std::uint32_t programStatusBits_ = 0;

    bool present_ = true;
    bool failIdentify_ = false;
    bool refuseRegion_ = false;
    bool failErase_ = false;
    std::uint32_t eraseDetail_ = 0;
    std::optional<std::size_t> failBlockAt_;
    std::uint32_t failBlockCode_ = 0;
    std::map<std::uint16_t, ReplyFault> replyFaults_;
    std::vector<int> queuedWriteResults_;
    ReplyOverride replyOverride_;
    std::function<void()> closedHandler_;
    std::map<std::uint16_t, std::chrono::milliseconds> replyDelays_;
    std::optional<std::size_t> lateRequest_;
    std::optional<std::size_t> unplugAtBlock_;
    std::optional<std::uint32_t> corruptAddress_;

    bool open_ = false;
    int openCount_ = 0;
    std::size_t blockWritesSinceOpen_ = 0;
    std::deque<HeldReply> heldReplies_;
    std::vector<RecordedRequest> requests_;
    std::vector<std::string> texts_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> values_;
    std::vector<std::uint8_t> programImage_;
    std::vector<std::uint32_t> checksums_;
    std::uint32_t checkedCrc_ = 0xFFFFFFFF;
    // The CRC write under way: its total length, the offset its next block must have, and
    // the checksum command received since its last block.
    std::uint64_t checkedTotal_ = 0;
    std::uint64_t checkedNext_ = 0;
    std::optional<std::uint32_t> checksumBeforeBlock_;

    std::map<std::uint32_t, std::unique_ptr<Page>> pages_;
};

} // namespace glintwell
