/*
 * Plays a recorded job back in place of a writer. Each call passes through Next, which compares
 * its kind with the transfer at `next_` and steps on only when they match; Write then compares the
 * bytes as well. The first difference is stored, and from then on Next returns null, so later
 * calls fail. Accepted writes go to Remember, which keeps a sparse copy of the flash and the
 * address of the last memory read; Reply uses both to rebuild data the recording holds only as a
 * hash.
 */
#include "ReplayBackend.h"

#include <algorithm>

#include "Packet.h"
#include "WriterCommands.h"

namespace glintwell {
namespace {

constexpr std::uint32_t kPage = 4096;

// Calls other than writes are described by name alone. A hashed write is shown in the same form
// that Write gives the sent bytes, so both halves of a message can be compared directly.
std::string Described(const WireTransfer& t) {
    std::string text = WireOpName(t.op);
    if (t.op != WireOp::Write)
        return text;
    if (t.hashed)
        return text + " " + HexBytes(t.bytes) + " + " + std::to_string(t.dataLength) +
               " data bytes of SHA-256 " + t.dataSha256;
    return text + " " + HexBytes(t.bytes);
}

} // namespace

ReplayBackend::ReplayBackend(WireRecording recording, Sha256Hex sha256)
    : recording_(std::move(recording)), sha256_(std::move(sha256)) {}

std::string ReplayBackend::Verdict() const {
    if (!difference_.empty())
        return difference_;
    // `next_` is both the count of played transfers and the index of the one awaited: with 3 of 10
    // played, the text says transfer 3 and describes transfers[3], the fourth.
    if (next_ < recording_.transfers.size()) {
        return "the program stopped after transfer " + std::to_string(next_) + " of " +
               std::to_string(recording_.transfers.size()) + "; the recording goes on with " +
               Described(recording_.transfers[next_]);
    }
    return {};
}

bool ReplayBackend::Differs(std::string why) {
    if (difference_.empty())
        difference_ = std::move(why);
    return false;
}

const WireTransfer* ReplayBackend::Next(WireOp op, const std::string& sent) {
    if (!difference_.empty())
        return nullptr;
    const std::string where = "transfer " + std::to_string(next_ + 1) + ": ";
    if (next_ >= recording_.transfers.size()) {
        Differs(where + "the recording has ended, the program asked for " + sent);
        return nullptr;
    }
    const WireTransfer& t = recording_.transfers[next_];
    if (t.op != op) {
        Differs(where + "expected " + Described(t) + ", the program asked for " + sent);
        return nullptr;
    }
    // Counted as soon as the kind matches, so a write whose bytes turn out to differ is already
    // included in Played().
    ++next_;
    return &t;
}

bool ReplayBackend::Open() {
    const WireTransfer* t = Next(WireOp::Open, "open");
    return t != nullptr && t->result != 0;
}

void ReplayBackend::Close() {
    Next(WireOp::Close, "close");
}

int ReplayBackend::Write(std::span<const std::uint8_t> bytes) {
    const std::string sentText =
        "write " + HexBytes(bytes.first(std::min<std::size_t>(bytes.size(), kPacketHeaderSize))) +
        (bytes.size() > kPacketHeaderSize
             ? " + " + std::to_string(bytes.size() - kPacketHeaderSize) +
                   " data bytes of SHA-256 " + sha256_(bytes.subspan(kPacketHeaderSize))
             : std::string());
    // Taken before Next moves `next_` on, so a mismatch in the bytes names the right transfer,
    // counted from 1.
    const std::size_t index = next_ + 1;
    const WireTransfer* t = Next(WireOp::Write, sentText);
    if (t == nullptr)
        return kTransferFailed;
    bool same = false;
    if (t->hashed) {
        // The size is tested first, so taking the data after the header stays within the request.
        same = bytes.size() == kPacketHeaderSize + t->dataLength &&
               std::equal(t->bytes.begin(), t->bytes.end(), bytes.begin()) &&
               sha256_(bytes.subspan(kPacketHeaderSize)) == t->dataSha256;
    } else {
        same = std::ranges::equal(t->bytes, bytes);
    }
    if (!same) {
        std::string sent = sentText;
        if (!t->hashed)
            sent = "write " + HexBytes(bytes);
        std::string at;
        if (!t->hashed) {
            // The offset counts from 0 and includes the header, so 32 is the first data byte. When
            // one side is merely longer, it is the length of the shorter one.
            const auto [a, b] = std::ranges::mismatch(t->bytes, bytes);
            at = " (first difference at byte " +
                 std::to_string(static_cast<std::size_t>(a - t->bytes.begin())) + ")";
        }
        Differs("transfer " + std::to_string(index) + at + ": expected " + Described(*t) +
                ", the program sent " + sent);
        return kTransferFailed;
    }
    Remember(bytes);
    return t->result;
}

// Keeps what a request does to the writer's memory, for the replies whose data the
// recording holds only as a hash.
void ReplayBackend::Remember(std::span<const std::uint8_t> request) {
    readCount_ = 0;
    if (request.size() < kPacketHeaderSize)
        return;
    const std::uint16_t code = GetLe16(request.data() + kCodeOffset);
    const std::uint32_t p0 = GetLe32(request.data() + kParamOffset);
    const std::uint32_t p1 = GetLe32(request.data() + kParamOffset + 4);
    if (code == kCmdReadMemory) {
        readAddress_ = p0;
        readCount_ = p1;
        return;
    }
    if (code == kCmdErase) {
        // Erased flash reads 0xFF, as never written flash does here.
        const std::uint64_t end = std::uint64_t{p0} + p1;
        // Whole pages are dropped, from the one holding the start address up to the last that
        // begins below `end`: erasing 0x1000 bytes at 0x1800 removes pages 0x1000 and 0x2000.
        for (auto it = flash_.lower_bound(p0 / kPage * kPage);
             it != flash_.end() && it->first < end;)
            it = flash_.erase(it);
        return;
    }
    if (code != kCmdWriteBlock && code != kCmdWriteData)
        return;
    const auto data = request.subspan(kPacketHeaderSize);
    const std::size_t length = std::min<std::size_t>(p1, data.size());
    for (std::size_t i = 0; i < length; ++i) {
        // Added in 64 bits, so a write running past the top of the address space ends there
        // instead of wrapping round to address 0.
        const std::uint64_t address = std::uint64_t{p0} + i;
        if (address > 0xFFFFFFFFu)
            break;
        const auto a = static_cast<std::uint32_t>(address);
        // A page is created on first touch and filled with 0xFF, so the bytes beside the written
        // ones read as erased. Address 0x12345 goes to page 0x12000, offset 0x345.
        auto [page, added] = flash_.try_emplace(a / kPage * kPage);
        if (added)
            page->second.fill(0xFF);
        page->second[a % kPage] = data[i];
    }
}

int ReplayBackend::Reply(const WireTransfer& t, std::span<std::uint8_t> buffer) {
    // A recorded failure or empty reply is returned as it was, with the buffer left untouched.
    if (t.result <= 0)
        return t.result;
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
    std::copy_n(t.bytes.begin(), std::min(t.bytes.size(), buffer.size()), buffer.begin());
    if (t.hashed) {
        // The inner minimum keeps the subtraction from underflowing: a 20-byte buffer has room for
        // 0 data bytes, a 100-byte one for 68.
        const std::size_t room = buffer.size() - std::min(buffer.size(), kPacketHeaderSize);
        const std::size_t length = std::min<std::size_t>(t.dataLength, room);
        for (std::size_t i = 0; i < length; ++i) {
            const std::uint64_t address = std::uint64_t{readAddress_} + i;
            std::uint8_t byte = 0xFF;
            // The cast wraps for addresses beyond 32 bits and could find a low page, so the range
            // test is needed to give 0xFF there.
            if (const auto page = flash_.find(static_cast<std::uint32_t>(address / kPage * kPage));
                page != flash_.end() && address <= 0xFFFFFFFFu)
                byte = page->second[address % kPage];
            buffer[kPacketHeaderSize + i] = byte;
        }
    }
    return t.result;
}

int ReplayBackend::Read(std::span<std::uint8_t> buffer) {
    const WireTransfer* t = Next(WireOp::Read, "read");
    return t == nullptr ? kTransferFailed : Reply(*t, buffer);
}

// The time limit is neither compared with the recorded one nor waited for; the reply comes at
// once.
int ReplayBackend::ReadWithin(std::span<std::uint8_t> buffer, std::chrono::milliseconds) {
    const WireTransfer* t = Next(WireOp::ReadWithin, "read_within");
    return t == nullptr ? kTransferFailed : Reply(*t, buffer);
}

} // namespace glintwell
