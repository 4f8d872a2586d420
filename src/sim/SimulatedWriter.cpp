/*
 * Plays the part of a writer on a USB cable, in memory. Write decodes and records one request
 * packet and lets an override, a configured fault or Answer make the reply; the reply then waits
 * in heldReplies_ with the time it becomes ready, and a later read takes it from the front. The
 * commands work on an emulated flash that has to be erased before it can be programmed. The
 * transfer, configuration and inspection methods lock mutex_, while the helpers behind them expect
 * it to be held already, so a helper must not call a locking method.
 */
#include "SimulatedWriter.h"

#include <algorithm>
#include <cstring>

#include "Crc32.h"
#include "WriterCommands.h"
#include "WriterModels.h"

namespace glintwell {
namespace {

// The emulated flash: 64 MiB from address 0, kept in pages that exist once touched.
constexpr std::uint64_t kMemorySize = 64ull << 20;
// 64 KiB pages split the 64 MiB into 1024, so memory is spent on just the parts a run touches.
constexpr std::uint32_t kPageSize = 65536;
// The largest program image the writer takes.
constexpr std::uint32_t kMaxProgramImage = 16u << 20;

// Error codes of the writer's refusals (reply code 6).
constexpr std::uint32_t kErrorMalformed = 0x10;
constexpr std::uint32_t kErrorUnknownCommand = 0x11;
constexpr std::uint32_t kErrorOutOfRange = 0x12;
constexpr std::uint32_t kErrorChecksum = 0x13;
constexpr std::uint32_t kErrorTooLong = 0x14;

// The largest block a CRC write may start with on the writers of small blocks.
constexpr std::uint32_t kFirstCheckedBlockSmallWriters = 16384;

// This choice sets the limit in MaxBlock and the separate limit for the first block of a checked
// write.
bool SmallBlockWriter(std::uint32_t type) {
    return type == 2 || (type >= 6 && type <= 15);
}

std::vector<std::uint8_t> MakeReply(const RecordedRequest& request, std::uint16_t code,
                                    std::array<std::uint32_t, kPacketParamCount> params = {},
                                    std::span<const std::uint8_t> data = {}) {
    std::vector<std::uint8_t> reply(kPacketHeaderSize + data.size());
    PacketHeader header;
    // The reply carries the request's own sequence number, so the host can pair the two.
    header.sequence = request.header.sequence;
    header.code = code;
    header.dataLength = static_cast<std::uint32_t>(data.size());
    header.params = params;
    EncodePacketHeader(header,
                       std::span<std::uint8_t, kPacketHeaderSize>(reply.data(), kPacketHeaderSize));
    if (!data.empty())
        std::memcpy(reply.data() + kPacketHeaderSize, data.data(), data.size());
    return reply;
}

std::vector<std::uint8_t> ErrorReply(const RecordedRequest& request, std::uint32_t p0,
                                     std::uint32_t p1 = 0, std::uint32_t p2 = 0) {
    return MakeReply(request, kReplyError, {p0, p1, p2, 0, 0});
}

// Testing the address first keeps the subtraction from wrapping. At address 0x3FFFFFF one byte is
// left below the top, so length 1 passes and 2 fails; an empty range exactly at the top passes.
bool InMemory(std::uint64_t address, std::uint64_t length) {
    return address <= kMemorySize && length <= kMemorySize - address;
}

} // namespace

// A new page reads 0xFF but is not writable: blank bytes alone do not allow a write, an Erase has
// to come first. Each byte has its own flag, so ranges that share a page do not affect one
// another.
struct SimulatedWriter::Page {
    std::array<std::uint8_t, kPageSize> bytes;
    std::array<std::uint8_t, kPageSize> writable; // 1: erased since last written
    Page() {
        bytes.fill(0xFF);
        writable.fill(0);
    }
};

SimulatedWriter::SimulatedWriter() = default;

SimulatedWriter::SimulatedWriter(std::uint32_t type) {
    identity_.type = type;
}

SimulatedWriter::SimulatedWriter(const Identity& identity) : identity_(identity) {}

SimulatedWriter::~SimulatedWriter() = default;

// --- The backend interface

bool SimulatedWriter::Open() {
    std::lock_guard lock(mutex_);
    if (!present_ || open_)
        return false;
    open_ = true;
    ++openCount_;
    // The block numbers of FailBlockWriteAt and UnplugAtBlockWrite count from here, starting again
    // at 0 with each successful Open.
    blockWritesSinceOpen_ = 0;
    return true;
}

void SimulatedWriter::Close() {
    // The handler is copied under the lock and called after its release, so it may use the
    // writer's locking methods itself. Closing a writer that is not open calls nothing.
    std::function<void()> closed;
    {
        // Replies not read stay in the writer's IN endpoint.
        std::lock_guard lock(mutex_);
        const bool wasOpen = open_;
        open_ = false;
        if (wasOpen)
            closed = closedHandler_;
    }
    if (closed)
        closed();
}

void SimulatedWriter::SetClosedHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    closedHandler_ = std::move(handler);
}

int SimulatedWriter::Write(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    if (!open_ || !present_)
        return kTransferFailed;
    // Queued results come before any look at the packet: each stands for one whole Write, which is
    // then neither recorded nor answered. An empty write uses one up too.
    if (!queuedWriteResults_.empty()) {
        const int result = queuedWriteResults_.front();
        queuedWriteResults_.erase(queuedWriteResults_.begin());
        return result;
    }
    if (bytes.empty())
        return 0;

    RecordedRequest request;
    request.size = bytes.size();
    if (bytes.size() >= kPacketHeaderSize) {
        request.header = DecodePacketHeader(bytes.first<kPacketHeaderSize>());
        request.data.assign(bytes.begin() + kPacketHeaderSize, bytes.end());
    } else {
        // A packet too short for a header is still recorded, with a zeroed header; its size tells
        // it from a real one, and Answer refuses it as malformed.
        request.header = PacketHeader{{0, 0}, 0, 0, 0, {}};
    }
    // This comes before the request is recorded and before AnswerWriteBlock counts it. With k = 2,
    // blocks 0 and 1 are handled as usual, and the third transfer fails and does not appear in
    // Requests.
    if (request.size >= kPacketHeaderSize && request.header.code == kCmdWriteBlock &&
        unplugAtBlock_ && *unplugAtBlock_ == blockWritesSinceOpen_) {
        // The cable comes out under this transfer: the writer and all it held are gone.
        unplugAtBlock_.reset();
        present_ = false;
        heldReplies_.clear();
        return kTransferFailed;
    }
    // The index is the place in requests_, so it starts at 0 again after ClearRequests. The
    // override and ReplyLateTo both go by it.
    const std::size_t index = requests_.size();
    requests_.push_back(request);

    // The override is asked first; when it gives nothing, a fault set for the command's code comes
    // next, and Answer last. Only Answer carries the command out, so a reply from the other two
    // leaves the flash and the block count as they were.
    std::optional<Reply> reply;
    if (replyOverride_)
        reply = replyOverride_(request, index);
    if (!reply) {
        const auto fault = replyFaults_.find(request.header.code);
        if (fault != replyFaults_.end() && fault->second != ReplyFault::None) {
            // A writer that answers badly has not carried the command out.
            if (fault->second != ReplyFault::NoAnswer)
                reply = Faulty(fault->second, request);
        } else {
            reply = Answer(request);
        }
    }
    if (reply) {
        // The delay runs from the write, not from the read that fetches the reply.
        Clock::TimePoint readyAt = clock_->Now();
        const auto delay = replyDelays_.find(request.header.code);
        if (delay != replyDelays_.end())
            readyAt += delay->second;
        if (lateRequest_ && *lateRequest_ == index) {
            // Just after the host's read has given up; once.
            lateRequest_.reset();
            // One millisecond past the limit is enough, since TakeReply still delivers a reply
            // that is ready exactly at the limit. With a limit of 1000 ms, a read begun at once
            // gives up at 1000, and the reply is ready at 1001 for a later read.
            readyAt = std::max(readyAt, clock_->Now() + readLimit_ + std::chrono::milliseconds(1));
        }
        heldReplies_.push_back({std::move(*reply), readyAt});
    }
    // The full size is returned even when no reply was queued, so a silent writer shows itself in
    // the read, not in the write.
    return static_cast<int>(bytes.size());
}

int SimulatedWriter::Read(std::span<std::uint8_t> buffer) {
    std::lock_guard lock(mutex_);
    return TakeReply(buffer, readLimit_);
}

// The caller's limit can shorten the wait but not stretch it beyond readLimit_.
int SimulatedWriter::ReadWithin(std::span<std::uint8_t> buffer, std::chrono::milliseconds limit) {
    std::lock_guard lock(mutex_);
    return TakeReply(buffer, std::min(limit, readLimit_));
}

// Runs and sleeps with the lock held, so calls from other threads wait as long. Replies leave
// strictly in order: one that is late at the front holds back those behind it, even when they are
// ready.
int SimulatedWriter::TakeReply(std::span<std::uint8_t> buffer, std::chrono::milliseconds limit) {
    if (!open_ || !present_)
        return kTransferFailed;
    const Clock::TimePoint now = clock_->Now();
    if (heldReplies_.empty() || heldReplies_.front().readyAt > now + limit) {
        // Nothing comes in time: the bounded wait runs out, and a late reply stays held.
        clock_->SleepFor(limit);
        return kTransferFailed;
    }
    // Rounding up matters: 0.4 ms rounded down would be no sleep at all, and the reply would be
    // handed over before its time.
    if (heldReplies_.front().readyAt > now)
        clock_->SleepFor(
            std::chrono::ceil<std::chrono::milliseconds>(heldReplies_.front().readyAt - now));
    // The reply leaves the queue before its size is checked, so one too large for the buffer is
    // lost, not kept for another read.
    Reply reply = std::move(heldReplies_.front().bytes);
    heldReplies_.pop_front();
    if (reply.size() > buffer.size())
        return kTransferFailed; // more than was asked for: the transfer ends in an overflow
    std::copy(reply.begin(), reply.end(), buffer.begin());
    return static_cast<int>(reply.size());
}

std::uint32_t SimulatedWriter::MaxBlock() const {
    return SmallBlockWriter(identity_.type) ? kSmallBlockSize : kPacketMaxData;
}

void SimulatedWriter::SetClock(Clock& clock) {
    std::lock_guard lock(mutex_);
    clock_ = &clock;
}

void SimulatedWriter::SetReadLimit(std::chrono::milliseconds limit) {
    std::lock_guard lock(mutex_);
    readLimit_ = limit;
}

// --- Answers

SimulatedWriter::Reply SimulatedWriter::Faulty(ReplyFault fault,
                                               const RecordedRequest& request) const {
    switch (fault) {
    case ReplyFault::Empty:
        return {};
    case ReplyFault::Short: {
        Reply reply = MakeReply(request, request.header.code);
        // Twelve bytes are fewer than the header's parameters alone take up, so no full header can
        // be decoded from this.
        reply.resize(12);
        return reply;
    }
    case ReplyFault::Garbled: {
        Reply reply(kPacketHeaderSize + 8);
        for (std::size_t i = 0; i < reply.size(); ++i)
            reply[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 37));
        // The pattern is the same on each run. Its length field claims nearly 4 GiB while 8 bytes
        // follow the header, so a host that believed the field would go far past the end of the
        // reply.
        PutLe16(reply.data() + kCodeOffset, 0xBEEF);
        PutLe32(reply.data() + kDataLengthOffset, 0xFFFFFFF0);
        return reply;
    }
    case ReplyFault::None:
    case ReplyFault::NoAnswer:
        break;
    }
    return {};
}

SimulatedWriter::Reply SimulatedWriter::Answer(const RecordedRequest& request) {
    const PacketHeader& h = request.header;
    // The announced data length must equal what came, so the handlers below can use
    // request.data.size() as the length the host meant.
    if (request.size < kPacketHeaderSize || h.magic[0] != kMagic0 || h.magic[1] != kMagic1 ||
        h.dataLength != request.data.size() || h.dataLength > kPacketMaxData)
        return ErrorReply(request, kErrorMalformed);

    switch (h.code) {
    case kCmdIdentify:
        if (failIdentify_)
            return ErrorReply(request, kErrorUnknownCommand);
        return MakeReply(
            request, kCmdIdentify,
            {identity_.type, identity_.variant, identity_.variantFlag, identity_.extra, 0});
    case kCmdQueryAddress:
        if (refuseRegion_)
            return ErrorReply(request, kErrorOutOfRange);
        // Region 3 is the one with an address; another number gets 0xFFFFFFFF in a normal reply,
        // not an error.
        if (h.params[0] == 3)
            return MakeReply(request, kCmdQueryAddress, {region3Address_, region3Flag_, 0, 0, 0});
        return MakeReply(request, kCmdQueryAddress, {0xFFFFFFFF, 0, 0, 0, 0});
    case kCmdErase:
        // A refused erase puts the general code in the first parameter and a detail in the third,
        // which FailErase chooses. The flash stays as it was.
        if (failErase_)
            return ErrorReply(request, kErrorOutOfRange, 0, eraseDetail_);
        if (!Erase(h.params[0], h.params[1]))
            return ErrorReply(request, kErrorOutOfRange, 0, kErrorOutOfRange);
        return MakeReply(request, kCmdErase);
    case kCmdWriteBlock:
        return AnswerWriteBlock(request, false);
    case kCmdWriteData:
        return AnswerWriteBlock(request, true);
    case kCmdGetInfo:
        return MakeReply(request, kCmdGetInfo, {info_[0], info_[1], info_[2], info_[3], 0});
    case kCmdSetValue:
        values_.emplace_back(h.params[0], h.params[1]);
        return MakeReply(request, kCmdSetValue);
    case kCmdSendText: {
        // The length is capped at the bytes that came: a parameter of 100 with 20 bytes of data
        // gives a text of 20.
        const std::size_t length = std::min<std::size_t>(h.params[0], request.data.size());
        texts_.emplace_back(reinterpret_cast<const char*>(request.data.data()), length);
        return MakeReply(request, kCmdSendText);
    }
    case kCmdReadMemory:
        return AnswerReadMemory(request);
    case kCmdCheckCanProgram:
        if (canProgram_)
            return MakeReply(request, kCmdCheckCanProgram);
        return ErrorReply(request, 3, programStatusBits_);
    case kCmdProgramImage:
        return AnswerProgramImage(request);
    case kCmdWriteChecked:
        return AnswerWriteChecked(request);
    case kCmdChecksum:
        // The list is the lasting record for ChecksumsReceived; checksumBeforeBlock_ is the single
        // value that the next checked write uses up. A second checksum replaces the first.
        checksums_.push_back(h.params[0]);
        checksumBeforeBlock_ = h.params[0];
        return MakeReply(request, kCmdChecksum);
    default:
        return ErrorReply(request, kErrorUnknownCommand);
    }
}

SimulatedWriter::Reply SimulatedWriter::AnswerWriteBlock(const RecordedRequest& request,
                                                         bool plainData) {
    const PacketHeader& h = request.header;
    // Plain data shares the programming below, but not the block count, the failure at a chosen
    // block or the MaxBlock limit. The packet limit in Answer still holds for it.
    if (!plainData) {
        // The count goes up before any refusal, so a block sent again has a new number. After
        // FailBlockWriteAt(2) the third block is refused, and its repetition, number 3, no longer
        // meets that fault.
        const std::size_t k = blockWritesSinceOpen_++;
        if (failBlockAt_ && *failBlockAt_ == k)
            return ErrorReply(request, failBlockCode_);
    }
    const std::uint32_t length = h.params[1];
    // Fewer bytes than the data holds is normal, as the rest is padding; more than it holds is
    // malformed.
    if (length > request.data.size())
        return ErrorReply(request, kErrorMalformed);
    if (!plainData && request.data.size() > MaxBlock())
        return ErrorReply(request, kErrorTooLong);
    // The padding after the block's bytes goes into the flash as sent.
    if (!Program(h.params[0], request.data, true))
        return ErrorReply(request, kWriteRefusedCode);
    return MakeReply(request, kReplyAccepted);
}

SimulatedWriter::Reply SimulatedWriter::AnswerReadMemory(const RecordedRequest& request) {
    const PacketHeader& h = request.header;
    // A request for more is cut to one packet's worth without an error, so the host has to go by
    // the data length in the reply.
    const std::size_t count = std::min<std::size_t>(h.params[1], kPacketMaxData);
    std::vector<std::uint8_t> data(count);
    CopyOut(h.params[0], data);
    return MakeReply(request, kCmdReadMemory, {h.params[0], 0, 0, 0, 0}, data);
}

SimulatedWriter::Reply SimulatedWriter::AnswerProgramImage(const RecordedRequest& request) {
    const PacketHeader& h = request.header;
    // 64-bit values keep the sum below from wrapping: offset 0xFFFFFFF0 plus 32 bytes would be 16
    // in 32 bits and could pass the test against the total.
    const std::uint64_t total = h.params[2], offset = h.params[3];
    if (h.params[4] != kWriteGuard || total > kMaxProgramImage ||
        offset + request.data.size() > total)
        return ErrorReply(request, kErrorOutOfRange);
    // Offset 0 starts a new image filled with 0. Later pieces may come in any order, and bytes
    // that are not sent stay 0.
    if (offset == 0)
        programImage_.assign(total, 0);
    programImage_.resize(total);
    std::copy(request.data.begin(), request.data.end(), programImage_.begin() + offset);
    return MakeReply(request, kReplyAccepted);
}

SimulatedWriter::Reply SimulatedWriter::AnswerWriteChecked(const RecordedRequest& request) {
    const PacketHeader& h = request.header;
    const std::uint64_t address = h.params[1], total = h.params[2], offset = h.params[3];
    // The checksum counts only when it came right before this block.
    const std::optional<std::uint32_t> checksum = checksumBeforeBlock_;
    // Used up whatever the outcome: when the last block is refused, its checksum has to be sent
    // again before the block is.
    checksumBeforeBlock_.reset();
    if (h.params[4] != kWriteGuard)
        return ErrorReply(request, kErrorOutOfRange);
    const std::uint64_t size = request.data.size();
    const std::uint64_t limit =
        offset == 0 && SmallBlockWriter(identity_.type) ? kFirstCheckedBlockSmallWriters : MaxBlock();
    // Tested before the erase below, so a first block that is too long leaves the flash and the
    // running state untouched.
    if (size > limit)
        return ErrorReply(request, kErrorTooLong);
    // Offset 0 starts over even in the middle of a transfer: the range is erased again, and the
    // CRC, the total and the expected offset are set afresh.
    if (offset == 0) {
        // The writer prepares the whole range when the write starts.
        if (!Erase(address, total))
            return ErrorReply(request, kErrorOutOfRange);
        checkedCrc_ = RunningCrc::kInitial;
        checkedTotal_ = total;
        checkedNext_ = 0;
    }
    // Blocks must follow one another without a gap or a repetition, each naming the total given
    // with the first.
    if (offset != checkedNext_ || total != checkedTotal_ || offset + size > total)
        return ErrorReply(request, kErrorMalformed);
    // The CRC is worked out on a copy and stored after the block is in the flash, so a refused
    // later block can be sent again at the same offset.
    std::uint32_t crc = checkedCrc_;
    const auto& table = CrcTable();
    for (std::uint8_t b : request.data)
        crc = (crc >> 8) ^ table[(crc ^ b) & 0xFF];
    // The last block needs its checksum and an earlier one must come without. With a total of 10
    // sent as 4, 4 and 2 bytes, 8 + 2 reaches 10, so the third is the last. The CRC runs over all
    // bytes from offset 0 and is compared as it stands, with no final inversion.
    const bool last = offset + size >= total;
    if (last ? !checksum || *checksum != crc : checksum.has_value())
        return ErrorReply(request, kErrorChecksum);
    if (!Program(address + offset, request.data, true))
        return ErrorReply(request, kWriteRefusedCode);
    checkedCrc_ = crc;
    checkedNext_ = offset + size;
    return MakeReply(request, kReplyAccepted);
}

// --- The emulated flash

SimulatedWriter::Page* SimulatedWriter::PageAt(std::uint32_t index, bool create) {
    auto it = pages_.find(index);
    if (it != pages_.end())
        return it->second.get();
    if (!create)
        return nullptr;
    // The map holds pages by pointer, so a Page* stays valid while other pages are added.
    return pages_.emplace(index, std::make_unique<Page>()).first->second.get();
}

const SimulatedWriter::Page* SimulatedWriter::PageAt(std::uint32_t index) const {
    auto it = pages_.find(index);
    return it == pages_.end() ? nullptr : it->second.get();
}

// Calls `f(page index, offset in page, offset in range, length)` for each page-sized piece
// of a range that lies inside the memory.
template <typename F> static void ForEachPiece(std::uint64_t address, std::uint64_t length, F f) {
    // Address 65530 with length 10 gives two calls: page 0, offset 65530, 6 bytes from range
    // offset 0; then page 1, offset 0, 4 bytes from range offset 6.
    for (std::uint64_t done = 0; done < length;) {
        const std::uint64_t a = address + done;
        const std::uint64_t within = a % kPageSize;
        const std::uint64_t n = std::min<std::uint64_t>(kPageSize - within, length - done);
        f(static_cast<std::uint32_t>(a / kPageSize), static_cast<std::size_t>(within),
          static_cast<std::size_t>(done), static_cast<std::size_t>(n));
        done += n;
    }
}

bool SimulatedWriter::Erase(std::uint64_t address, std::uint64_t length) {
    if (!InMemory(address, length))
        return false;
    // Without this, the rounding below would turn an empty range in the middle of a sector into
    // that whole sector.
    if (length == 0)
        return true;
    // Whole sectors: from the start of the first one touched to the end of the last.
    const std::uint64_t end = (address + length + (kEraseUnit - 1)) / kEraseUnit * kEraseUnit;
    // The end is worked out from the address as asked, so it has to come before this line. If
    // kEraseUnit were 4096, address 5000 with length 10 would become 4096 to 8192.
    address = address / kEraseUnit * kEraseUnit;
    length = std::min(end, kMemorySize) - address;
    ForEachPiece(address, length,
                 [&](std::uint32_t index, std::size_t within, std::size_t, std::size_t n) {
                     Page* page = PageAt(index, true);
                     std::fill_n(page->bytes.begin() + within, n, std::uint8_t{0xFF});
                     std::fill_n(page->writable.begin() + within, n, std::uint8_t{1});
                 });
    return true;
}

bool SimulatedWriter::Program(std::uint64_t address, std::span<const std::uint8_t> bytes,
                              bool needErased) {
    if (!InMemory(address, bytes.size()))
        return false;
    // The whole range is checked before a byte is written, so a refused write changes nothing. A
    // page never touched counts as not erased.
    bool writable = true;
    if (needErased) {
        // Flash takes a write only where it was erased since it was last written.
        ForEachPiece(address, bytes.size(),
                     [&](std::uint32_t index, std::size_t within, std::size_t, std::size_t n) {
                         const Page* page = PageAt(index);
                         if (page == nullptr ||
                             std::find(page->writable.begin() + within,
                                       page->writable.begin() + within + n,
                                       std::uint8_t{0}) != page->writable.begin() + within + n)
                             writable = false;
                     });
    }
    if (!writable)
        return false;
    ForEachPiece(address, bytes.size(),
                 [&](std::uint32_t index, std::size_t within, std::size_t done, std::size_t n) {
                     Page* page = PageAt(index, true);
                     std::copy_n(bytes.begin() + done, n, page->bytes.begin() + within);
                     // Clearing the flags makes a second write to the same bytes fail until the
                     // next Erase.
                     std::fill_n(page->writable.begin() + within, n, std::uint8_t{0});
                 });
    // Flips the lowest bit after the write, so 0xFF is stored as 0xFE while the host is told the
    // block was accepted; reading back shows the difference. It happens on each host write over
    // the address, but not on a preload.
    if (needErased && corruptAddress_ && *corruptAddress_ >= address &&
        *corruptAddress_ - address < bytes.size()) {
        Page* page = PageAt(static_cast<std::uint32_t>(*corruptAddress_ / kPageSize), true);
        page->bytes[*corruptAddress_ % kPageSize] ^= 0x01;
    }
    return true;
}

void SimulatedWriter::CopyOut(std::uint64_t address, std::span<std::uint8_t> out) const {
    // Bytes past the top of the memory, and pages never touched, read 0xFF.
    std::fill(out.begin(), out.end(), std::uint8_t{0xFF});
    if (address >= kMemorySize)
        return;
    // Cut at the top of the memory, so the rest of the buffer keeps the 0xFF filled in above.
    const std::uint64_t length = std::min<std::uint64_t>(out.size(), kMemorySize - address);
    ForEachPiece(address, length,
                 [&](std::uint32_t index, std::size_t within, std::size_t done, std::size_t n) {
                     if (const Page* page = PageAt(index))
                         std::copy_n(page->bytes.begin() + within, n, out.begin() + done);
                 });
}

std::vector<std::uint8_t> SimulatedWriter::ReadMemory(std::uint32_t address,
                                                      std::size_t length) const {
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> out(length);
    CopyOut(address, out);
    return out;
}

void SimulatedWriter::PreloadMemory(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    // Skips the erased check but leaves the bytes not writable, so a host must erase them before
    // its own write. A range that does not fit in the memory is dropped whole.
    Program(address, bytes, false);
}

// --- Configuration

void SimulatedWriter::SetIdentity(const Identity& identity) {
    std::lock_guard lock(mutex_);
    identity_ = identity;
}

SimulatedWriter::Identity SimulatedWriter::GetIdentity() const {
    std::lock_guard lock(mutex_);
    return identity_;
}

void SimulatedWriter::SetType(std::uint32_t type) {
    std::lock_guard lock(mutex_);
    identity_.type = type;
}

void SimulatedWriter::SetVariant(std::uint32_t variant, std::uint32_t variantFlag) {
    std::lock_guard lock(mutex_);
    identity_.variant = variant;
    identity_.variantFlag = variantFlag;
}

void SimulatedWriter::SetExtra(std::uint32_t extra) {
    std::lock_guard lock(mutex_);
    identity_.extra = extra;
}

void SimulatedWriter::SetRegion3(std::uint32_t address, std::uint32_t flag) {
    std::lock_guard lock(mutex_);
    region3Address_ = address;
    region3Flag_ = flag;
}

void SimulatedWriter::SetInfo(const std::array<std::uint32_t, 4>& info) {
    std::lock_guard lock(mutex_);
    info_ = info;
}

void SimulatedWriter::SetProgramStatus(bool canProgram, std::uint32_t statusBits) {
    std::lock_guard lock(mutex_);
    // The status bits reach the host only in the refusal, so they have no effect while canProgram
    // is true.
    canProgram_ = canProgram;
    programStatusBits_ = statusBits;
}

// --- Faults

void SimulatedWriter::SetPresent(bool present) {
    std::lock_guard lock(mutex_);
    present_ = present;
    // Replies are lost with the cable, but the flash stays, and so does open_: after the writer is
    // back, Open fails until Close has been called.
    if (!present)
        heldReplies_.clear();
}

void SimulatedWriter::SetReplyDelay(std::uint16_t code, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    // Holds for each later reply to this code until ClearFaults; replies already queued keep their
    // time.
    replyDelays_[code] = delay;
}

void SimulatedWriter::ReplyLateTo(std::size_t k) {
    std::lock_guard lock(mutex_);
    lateRequest_ = k;
}

void SimulatedWriter::UnplugAtBlockWrite(std::size_t k) {
    std::lock_guard lock(mutex_);
    // Goes off once, unlike FailBlockWriteAt, which strikes again at the same block number after
    // the next Open.
    unplugAtBlock_ = k;
}

void SimulatedWriter::CorruptFlashAt(std::uint32_t address) {
    std::lock_guard lock(mutex_);
    corruptAddress_ = address;
}

void SimulatedWriter::FailIdentify(bool fail) {
    std::lock_guard lock(mutex_);
    failIdentify_ = fail;
}

void SimulatedWriter::RefuseRegion(bool refuse) {
    std::lock_guard lock(mutex_);
    refuseRegion_ = refuse;
}

void SimulatedWriter::FailErase(bool fail, std::uint32_t detail) {
    std::lock_guard lock(mutex_);
    failErase_ = fail;
    eraseDetail_ = detail;
}

void SimulatedWriter::FailBlockWriteAt(std::size_t k, std::uint32_t code) {
    std::lock_guard lock(mutex_);
    failBlockAt_ = k;
    failBlockCode_ = code;
}

void SimulatedWriter::SetReplyFault(std::uint16_t code, ReplyFault fault) {
    std::lock_guard lock(mutex_);
    // None removes the entry, so the command is carried out again.
    if (fault == ReplyFault::None)
        replyFaults_.erase(code);
    else
        replyFaults_[code] = fault;
}

void SimulatedWriter::QueueWriteResults(std::vector<int> results) {
    std::lock_guard lock(mutex_);
    // Added behind the results still waiting, so several calls play out in order.
    queuedWriteResults_.insert(queuedWriteResults_.end(), results.begin(), results.end());
}

void SimulatedWriter::SetReplyOverride(ReplyOverride override) {
    std::lock_guard lock(mutex_);
    replyOverride_ = std::move(override);
}

void SimulatedWriter::ClearFaults() {
    std::lock_guard lock(mutex_);
    // Puts the writer back on the cable too. The identity, the program status, the clock, the read
    // limit, the flash, the replies still held and the records of what was received stay.
    present_ = true;
    failIdentify_ = false;
    refuseRegion_ = false;
    failErase_ = false;
    failBlockAt_.reset();
    replyFaults_.clear();
    queuedWriteResults_.clear();
    replyOverride_ = nullptr;
    replyDelays_.clear();
    lateRequest_.reset();
    unplugAtBlock_.reset();
    corruptAddress_.reset();
}

// --- What happened

bool SimulatedWriter::IsOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

int SimulatedWriter::OpenCount() const {
    std::lock_guard lock(mutex_);
    return openCount_;
}

std::size_t SimulatedWriter::HeldReplies() const {
    std::lock_guard lock(mutex_);
    return heldReplies_.size();
}

std::vector<RecordedRequest> SimulatedWriter::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t SimulatedWriter::RequestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

std::vector<RecordedRequest> SimulatedWriter::RequestsWithCode(std::uint16_t code) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> out;
    for (const RecordedRequest& r : requests_) {
        // The size test keeps out packets too short for a header, whose zeroed header would
        // otherwise match code 0.
        if (r.size >= kPacketHeaderSize && r.header.code == code)
            out.push_back(r);
    }
    return out;
}

void SimulatedWriter::ClearRequests() {
    std::lock_guard lock(mutex_);
    // Request indexes start at 0 again, which matters for a pending ReplyLateTo. The texts, values
    // and checksums received are kept.
    requests_.clear();
}

std::vector<std::string> SimulatedWriter::TextsReceived() const {
    std::lock_guard lock(mutex_);
    return texts_;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> SimulatedWriter::ValuesReceived() const {
    std::lock_guard lock(mutex_);
    return values_;
}

std::vector<std::uint8_t> SimulatedWriter::ProgramImageReceived() const {
    std::lock_guard lock(mutex_);
    return programImage_;
}

std::vector<std::uint32_t> SimulatedWriter::ChecksumsReceived() const {
    std::lock_guard lock(mutex_);
    return checksums_;
}

std::uint32_t SimulatedWriter::CheckedWriteCrc() const {
    std::lock_guard lock(mutex_);
    // Covers the blocks accepted since the last one at offset 0; a refused block does not count.
    return checkedCrc_;
}

} // namespace glintwell
