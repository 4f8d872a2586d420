// libFuzzer target: the host side of every writer command against a writer whose answers
// come from the fuzz input. The backend below fails, times out, moves nothing or half of a
// request, and answers with empty and short transfers, lying length fields, wrong codes,
// stray replies and replies held from before the link opened. On every request it checks
// that the request is well formed and is the next one that the command must send; on every
// result that the command kept to its copy limits and its block plan. Any breach aborts.

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "CCorvaUsb.h"
#include "Packet.h"
#include "UsbTransport.h"
#include "UserNotifier.h"
#include "WriterCommands.h"

namespace glintwell {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Prints the breach with two numbers whose meaning the caller chooses, then aborts, which
// libFuzzer counts as a crash and keeps the input for. Numbers not passed print as 0.
[[noreturn]] void Fail(const char* what, std::size_t a = 0, std::size_t b = 0) {
    std::fprintf(stderr, "reply fuzzer: %s (%zu, %zu)\n", what, a, b);
    std::abort();
}

// The arguments are evaluated whether or not the condition holds, so the numbers passed along must
// be valid to compute in the passing case too.
void Require(bool condition, const char* what, std::size_t a = 0, std::size_t b = 0) {
    if (!condition)
        Fail(what, a, b);
}

// One request as the command must send it.
struct Planned {
    std::uint16_t code = 0;
    // Parameters left at zero are compared like the others, so a command may not leave stray
    // values in the ones it does not use.
    std::array<std::uint32_t, kPacketParamCount> params{};
    // The exact bytes after the header, padding included; its size is also the data length that
    // the header must state.
    Bytes data;
};

// CRC-32/JAMCRC with a table of its own, built bit by bit: the independent reckoning of
// what the CRC write reports.
std::uint32_t CrcOver(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
    // The register goes in and comes out without a final inversion, so a result can be passed back
    // in for the next block. Started at 0xFFFFFFFF, the text "123456789" gives 0x340BC6D9.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            // Eight steps, one for each bit of the index, lowest bit first. Index 128 shifts down
            // to 1 in seven steps and the eighth leaves 0xEDB88320.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    for (std::size_t i = 0; i < n; ++i)
        crc = (crc >> 8) ^ table[(crc ^ p[i]) & 0xFF];
    return crc;
}

// The bytes that the image writes send: a pattern without repeats at block distances.
constexpr std::uint32_t kMaxImage = 200000;
// Built on first use and kept until the process ends, so the pointer stays valid. Callers may read
// at most kMaxImage bytes from it.
const std::uint8_t* ImageBytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> b(kMaxImage);
        // The i / 251 term breaks the period of 256 that i * 7 alone would have: byte 0 is 0, but
        // byte 65536 is 458752 + 261, whose low byte is 5. A block taken from the wrong offset
        // therefore shows up as wrong data.
        for (std::uint32_t i = 0; i < kMaxImage; ++i)
            b[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
        return b;
    }();
    return bytes.data();
}

// Rounds up to a multiple of 32, leaving multiples alone: 0 stays 0, 1 becomes 32, 33 becomes 64.
std::uint32_t Round32(std::uint32_t n) {
    return (n + 31) & ~31u;
}

// The writer types whose CRC write starts with a block of 16384 bytes instead of the link's
// largest block.
bool SmallWriter(std::uint32_t type) {
    return type == 2 || (type >= 6 && type <= 15);
}

// Time moves only when somebody sleeps, and then by the whole wait at once, so pauses cost no real
// time while code that compares times still sees them pass.
class NoWaitClock final : public Clock {
public:
    TimePoint Now() override { return now_; }
    void SleepFor(std::chrono::milliseconds d) override { now_ += d; }

private:
    TimePoint now_{};
};

// Accepts only these three texts, letter for letter, so changing a notice's wording in the program
// means changing it here too.
class CheckingNotifier final : public UserNotifier {
public:
    void Notify(std::string_view text) override {
        Require(text == "Cannot Program, File open" || text == "Cannot Program, Real-Time Active" ||
                    text == "Cannot Program, File open and Real-Time Active",
                "unknown notice");
    }
};

// The writer, as the fuzz input has it.
class FuzzBackend final : public UsbBackend {
public:
    // Keeps a reference, so the provider must outlive the backend. RunCommand draws its choices
    // from the same provider, so commands and replies take turns consuming one stream of bytes.
    explicit FuzzBackend(FuzzedDataProvider& in) : in_(in) {}

    // The requests the next command must send, in order; it may stop early on a failure.
    void Expect(std::vector<Planned> plan) {
        // Must be called before each command that may send something. It drops a pending retry and
        // the last reply, but not receives_, because the sequence number runs on from command to
        // command. An empty plan makes any request a breach.
        plan_ = std::move(plan);
        next_ = 0;
        retry_ = false;
        ForgetReply();
    }
    // A request counts as sent once it was handed to Write and checked, even if Write then
    // reported failure or a short transfer. An empty plan is all sent from the start.
    bool AllSent() const { return next_ == plan_.size(); }
    std::size_t Sent() const { return next_; }
    // Goes with the link's own ResetSequence; if only one of the two counts were reset, the next
    // request could fail the sequence check.
    void SequenceReset() { receives_ = 0; }

    // What the last reply handed to the link held.
    std::uint16_t lastCode = 0;
    // The length that the reply claims, which may be more or less than the size of lastData.
    std::uint32_t lastLengthField = 0;
    std::uint32_t lastParam0 = 0;
    Bytes lastData; // the data bytes that actually arrived

    // Fails for one value in sixteen. Once the input is used up the provider returns the lowest
    // value of a range, so Open, Write and the replies all fail from then on.
    bool Open() override { return in_.ConsumeIntegralInRange<int>(0, 15) != 0; }
    void Close() override {}

    int Write(std::span<const std::uint8_t> bytes) override {
        // Read before CheckRequest, which clears the flag when the repeated request arrives.
        const bool isRetry = retry_;
        CheckRequest(bytes);
        switch (in_.ConsumeIntegralInRange<int>(0, 9)) {
        case 0:
            return kTransferFailed;
        case 1:
            // Only the first timeout of a request steps the plan back, so the same request is
            // expected exactly once more. If the repeat times out too, the plan stays advanced and
            // a third copy would be checked against the next entry.
            if (!isRetry) {
                // The transport sends the same request once more.
                retry_ = true;
                --next_;
            }
            return kTransferTimeoutAtStart;
        case 2:
            return 0;
        case 3:
            return static_cast<int>(bytes.size() / 2);
        default:
            return static_cast<int>(bytes.size());
        }
    }

    // Replies read here advance the expected sequence and become the last reply; those read
    // through ReadWithin do neither.
    int Read(std::span<std::uint8_t> buffer) override { return Reply(buffer, true); }
    int ReadWithin(std::span<std::uint8_t> buffer, std::chrono::milliseconds) override {
        return Reply(buffer, false);
    }

private:
    // Keeps an earlier reply from vouching for a later command: after this, a read that fails or
    // brings less than a header leaves no code, length or data to match.
    void ForgetReply() {
        lastCode = 0xFFFF;
        lastLengthField = 0;
        lastParam0 = 0;
        lastData.clear();
    }

    void CheckRequest(std::span<const std::uint8_t> bytes) {
        const bool isRetry = retry_ && next_ < plan_.size();
        // Has to come first, since taking the first kPacketHeaderSize bytes of a shorter span is
        // undefined.
        Require(bytes.size() >= kPacketHeaderSize, "request shorter than a header", bytes.size());
        const PacketHeader h = DecodePacketHeader(bytes.first<kPacketHeaderSize>());
        Require(h.magic[0] == kMagic0 && h.magic[1] == kMagic1, "request without the magic");
        // Each request must carry the number of replies received so far, so a link that counts a
        // failed or empty read, or misses a short reply, is caught at its next request.
        Require(h.sequence == receives_, "sequence is not the count of replies received",
                h.sequence, receives_);
        Require(h.dataLength <= kPacketMaxData, "data length over 65,536", h.dataLength);
        Require(bytes.size() == kPacketHeaderSize + h.dataLength,
                "request size is not 32 + data length", bytes.size(), h.dataLength);
        // Also guards the index into the plan on the next line.
        Require(next_ < plan_.size(), "a request the command should not send", next_, plan_.size());
        const Planned& p = plan_[next_];
        Require(h.code == p.code, "wrong command code", h.code, p.code);
        for (std::size_t i = 0; i < kPacketParamCount; ++i)
            Require(h.params[i] == p.params[i], "wrong parameter", i, h.params[i]);
        // Compared before the contents, so that std::equal cannot run past the end of the request.
        Require(h.dataLength == p.data.size(), "wrong data length", h.dataLength, p.data.size());
        Require(std::equal(p.data.begin(), p.data.end(), bytes.begin() + kPacketHeaderSize),
                "wrong data or padding", next_);
        // Advanced before Write picks its outcome, so the request being answered is the entry at
        // next_ - 1, which is where Packet looks for it.
        ++next_;
        if (isRetry)
            retry_ = false;
    }

    // One reply as the input has it. `counted`: a read of the link (not a drain at open).
    int Reply(std::span<std::uint8_t> buffer, bool counted) {
        // Bytes that did not arrive hold a pattern that no copy may take for reply data.
        if (counted)
            ForgetReply();
        // Kinds 5 to 11 build a full packet; the lower ones are failures, timeouts, empty and
        // short transfers, and an impossible size.
        const int kind = in_.ConsumeIntegralInRange<int>(0, 11);
        int result = 0;
        switch (kind) {
        case 0:
            return kTransferFailed;
        case 1:
            return kTransferTimeoutAtStart;
        case 2:
            result = 0;
            break;
        case 3: {
            const std::size_t n = in_.ConsumeIntegralInRange<std::size_t>(1, kPacketHeaderSize - 1);
            const Bytes noise = in_.ConsumeBytes<std::uint8_t>(n);
            std::fill(buffer.begin(), buffer.end(), std::uint8_t{0xEE});
            std::copy(noise.begin(), noise.end(), buffer.begin());
            // The provider may have fewer than n bytes left, so the result is what it really gave,
            // possibly 0, which then does not count as a reply.
            result = static_cast<int>(noise.size());
            break;
        }
        case 4:
            // A backend that claims more than the buffer holds.
            return static_cast<int>(kReadRequestSize) + 1;
        default:
            result = Packet(buffer);
            break;
        }
        if (counted && result > 0) {
            // Any transfer of at least one byte counts, even one too short for a header. Such a
            // reply moves the sequence on but leaves the last reply forgotten.
            ++receives_;
            if (static_cast<std::size_t>(result) >= kPacketHeaderSize) {
                const PacketHeader h =
                    DecodePacketHeader(std::span<const std::uint8_t, kPacketHeaderSize>(
                        buffer.data(), kPacketHeaderSize));
                lastCode = h.code;
                lastLengthField = h.dataLength;
                lastParam0 = h.params[0];
                // Taken from the bytes that arrived, not from the length field, so the two can be
                // compared when a copy is checked.
                lastData.assign(buffer.begin() + kPacketHeaderSize, buffer.begin() + result);
            }
        }
        return result;
    }

    int Packet(std::span<std::uint8_t> buffer) {
        // The code of the request last sent, or the identify code when the current plan has sent
        // none, as for replies met while opening.
        const std::uint16_t expected =
            next_ > 0 && next_ <= plan_.size() ? plan_[next_ - 1].code : kCmdIdentify;
        PacketHeader h;
        switch (in_.ConsumeIntegralInRange<int>(0, 5)) {
        case 0:
        case 1:
            h.code = expected;
            break;
        case 2:
            h.code = kReplyAccepted;
            break;
        case 3:
            h.code = kReplyError;
            break;
        case 4:
            h.code = kCmdChecksum;
            break;
        default:
            h.code = in_.ConsumeIntegral<std::uint16_t>();
            break;
        }
        h.sequence = in_.ConsumeIntegral<std::uint32_t>();
        // Half of the parameters stay between 0 and 8, because small values would hardly ever come
        // up in a full 32-bit draw.
        for (std::uint32_t& p : h.params)
            p = in_.ConsumeBool() ? in_.ConsumeIntegral<std::uint32_t>()
                                  : in_.ConsumeIntegralInRange<std::uint32_t>(0, 8);
        std::size_t n = in_.ConsumeIntegralInRange<std::size_t>(0, kPacketMaxData);
        // Keeps the work in proportion to the input: with 10 bytes left, a reply holds at most 704
        // data bytes.
        n = std::min(n, in_.remaining_bytes() * 64 + 64);
        // At most 64 input bytes stand for up to kPacketMaxData of data. They are repeated with i
        // / 64 added, so that data copied from the wrong place is likely to differ.
        const Bytes seed = in_.ConsumeBytes<std::uint8_t>(std::min<std::size_t>(n, 64));
        // The length field is chosen apart from n, the amount that really arrives, so the link
        // must limit its copies by both.
        switch (in_.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            h.dataLength = static_cast<std::uint32_t>(n); // honest
            break;
        case 1:
            h.dataLength = in_.ConsumeIntegral<std::uint32_t>(); // anything
            break;
        case 2:
            h.dataLength = static_cast<std::uint32_t>(n) + 1; // one more than came
            break;
        default:
            h.dataLength = in_.ConsumeIntegralInRange<std::uint32_t>(0, kPacketMaxData + 64);
            break;
        }
        // Covers the whole buffer first, so anything past the packet is filler rather than data
        // left by an earlier reply. The buffer must have room for the header and n data bytes.
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0xEE});
        EncodePacketHeader(h, buffer.first<kPacketHeaderSize>());
        for (std::size_t i = 0; i < n; ++i)
            buffer[kPacketHeaderSize + i] =
                seed.empty() ? std::uint8_t(i * 13) : std::uint8_t(seed[i % seed.size()] + i / 64);
        return static_cast<int>(kPacketHeaderSize + n);
    }

    FuzzedDataProvider& in_;
    std::vector<Planned> plan_;
    std::size_t next_ = 0;
    // Set while a request that timed out is expected again; cleared when it arrives or when a new
    // plan is set.
    bool retry_ = false;
    // Replies received since the sequence was last reset, across all commands; every request must
    // carry this number.
    std::uint32_t receives_ = 0;
};

Planned Simple(std::uint16_t code, std::array<std::uint32_t, kPacketParamCount> params = {}) {
    Planned p;
    p.code = code;
    p.params = params;
    return p;
}

// Zero-fills from count up to rounded, which must not be smaller than count.
Bytes Padded(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t rounded) {
    Bytes data(rounded, 0);
    std::copy(bytes, bytes + count, data.begin());
    return data;
}

// The CRC write's requests, block by block.
std::vector<Planned> CheckedPlan(const CCorvaUsb& link, const std::uint8_t* bytes,
                                 std::uint32_t count, std::uint32_t address) {
    // The plan depends on the type and block size the link holds now, so it must be made before
    // the write is called.
    const std::uint32_t type = link.WriterType();
    const std::uint32_t maxBlock = std::min<std::uint32_t>(link.MaxBlockSize(), kPacketMaxData);
    const std::uint32_t firstBlock = SmallWriter(type) ? 16384 : maxBlock;
    std::uint64_t total = count;
    // Type 16 is written in whole erase units; the sum is in 64 bits so that rounding up cannot
    // wrap.
    if (type == 16)
        total = (total + kEraseUnit - 1) / kEraseUnit * kEraseUnit;
    std::vector<Planned> plan;
    std::uint32_t crc = 0xFFFFFFFF;
    std::uint64_t offset = 0;
    auto block = [&](Bytes data, std::uint64_t at) {
        Planned p = Simple(kCmdWriteChecked, {type, address, static_cast<std::uint32_t>(total),
                                              static_cast<std::uint32_t>(at), kWriteGuard});
        p.data = std::move(data);
        plan.push_back(std::move(p));
    };
    // The lead-in goes out as a block of its own and is part of the CRC. From here on, offset runs
    // 8 ahead of consumed.
    if (type == 16 && address == 0) {
        Bytes leadIn = {8, 0, 0, 0, 0, 0, 0, 0};
        crc = CrcOver(crc, leadIn.data(), leadIn.size());
        block(leadIn, 0);
        offset = 8;
    }
    std::uint32_t consumed = 0;
    // Sends the image first, then 0xFF fill up to total, which only type 16 can need. With type 6,
    // a largest block of 65536 and count 100000, the blocks are 16384 at 0, 65536 at 16384 and
    // 18080 at 81920.
    for (;;) {
        Bytes data;
        if (consumed < count) {
            const std::uint32_t size =
                std::min(consumed == 0 ? firstBlock : maxBlock, count - consumed);
            data.assign(bytes + consumed, bytes + consumed + size);
            consumed += size;
        } else if (offset < total) {
            data.assign(static_cast<std::size_t>(std::min<std::uint64_t>(maxBlock, total - offset)),
                        0xFF);
        }
        if (data.empty())
            break;
        crc = CrcOver(crc, data.data(), data.size());
        const std::uint64_t at = offset;
        offset += data.size();
        // The checksum request goes out before the block that completes the total, so its CRC must
        // already include that block.
        if (offset >= total)
            plan.push_back(Simple(kCmdChecksum, {crc, 0, 0, 0, 0}));
        block(std::move(data), at);
    }
    return plan;
}

void RunCommand(FuzzedDataProvider& in, FuzzBackend& writer, CCorvaUsb& link) {
    // Half of the addresses lie between 0 and 3, since address 0 has a path of its own in the CRC
    // write and would almost never come up in a full 32-bit draw.
    const std::uint32_t address = in.ConsumeBool() ? in.ConsumeIntegral<std::uint32_t>()
                                                   : in.ConsumeIntegralInRange<std::uint32_t>(0, 3);
    switch (in.ConsumeIntegralInRange<int>(0, 15)) {
    case 0: {
        writer.Expect({Simple(kCmdIdentify)});
        std::uint32_t t = 0, v = 0, f = 0, x = 0;
        const int r = link.Identify(&t, &v, &f, &x);
        Require(r == 0 || r == 111, "identify result", r);
        // These bounds must hold whatever the reply said, and after a failure too, because later
        // commands size their blocks by them.
        Require(link.WriterType() <= 23, "writer type over 23", link.WriterType());
        Require(link.MaxBlockSize() == 8192 || link.MaxBlockSize() == 65536, "block size",
                link.MaxBlockSize());
        break;
    }
    case 1: {
        writer.Expect({Simple(kCmdQueryAddress, {address, 0, 0, 0, 0})});
        // Starts at a value other than 0, so the check below proves that the command cleared the
        // flag even when it sent nothing.
        std::uint32_t flag = 7;
        link.QueryAddress(address, &flag);
        if (!writer.AllSent())
            Require(flag == 0, "region flag set without a reply");
        break;
    }
    case 2: {
        const std::uint32_t length = in.ConsumeIntegral<std::uint32_t>();
        writer.Expect({Simple(kCmdErase, {address, RoundUpPow2(length, kEraseUnit), 0, 0, 0})});
        const bool ok = link.Erase(address, length);
        Require(!ok || writer.AllSent(), "erase reported without its request");
        break;
    }
    case 3: {
        // Goes past 65536 so that lengths over either block size come up. For those the plan stays
        // empty, and any request sent aborts the run.
        const std::uint32_t length = in.ConsumeIntegralInRange<std::uint32_t>(0, 70000);
        const Bytes block(length, static_cast<std::uint8_t>(length));
        std::vector<Planned> plan;
        if (length <= link.MaxBlockSize()) {
            Planned p = Simple(kCmdWriteBlock, {address, length, 0, 0, 0});
            p.data = Padded(block.data(), length, Round32(length));
            plan.push_back(std::move(p));
        }
        writer.Expect(std::move(plan));
        const bool ok = link.WriteBlock(block.data(), address, length);
        Require(!ok || (writer.AllSent() && writer.lastCode == kReplyAccepted),
                "block write reported without an accepting reply");
        break;
    }
    case 4:
        writer.Expect({Simple(kCmdGetInfo)});
        // Aborts only if the query reports something other than 0 although its request was sent
        // and a reply with its own code came back.
        Require(link.GetInfo() == 0 || !writer.AllSent() || writer.lastCode != kCmdGetInfo,
                "information query");
        break;
    case 5: {
        const std::uint32_t second = in.ConsumeIntegral<std::uint32_t>();
        writer.Expect({Simple(kCmdSetValue, {address, second, 0, 0, 0})});
        link.SetValue(address, second);
        break;
    }
    case 6: {
        const std::string text = in.ConsumeRandomLengthString(200);
        const auto length = static_cast<std::uint32_t>(text.size());
        Planned p = Simple(kCmdSendText, {length, 0, 0, 0, 0});
        // Always leaves at least one zero after the text: 31 bytes become 32, but 32 become 64 and
        // an empty text still sends 32.
        p.data = Padded(reinterpret_cast<const std::uint8_t*>(text.data()), length,
                        (length / 32 + 1) * 32);
        writer.Expect({p});
        link.SendText(text);
        break;
    }
    case 7: {
        const std::uint32_t count = in.ConsumeIntegralInRange<std::uint32_t>(0, 65536);
        writer.Expect({Simple(kCmdReadMemory, {address, count, 0, 0, 0})});
        // Exactly `count` bytes, so that the sanitizer sees any write past them.
        std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[count + (count == 0)]);
        // Marks bytes that the read must leave alone. It differs from the 0xEE that the backend
        // puts where nothing arrived, so a copy of those bytes shows as well.
        std::fill_n(buffer.get(), count, std::uint8_t{0xCC});
        const int r = link.ReadMemory(address, buffer.get(), count);
        // The copy may cover no more than was asked for, claimed and received. With count 100, a
        // length field of 40 and 64 bytes received, 40 must match the reply and the other 60 must
        // still be 0xCC.
        std::size_t copied = 0;
        if (writer.AllSent() && writer.lastCode == kCmdReadMemory)
            copied = std::min<std::size_t>({count, writer.lastLengthField, writer.lastData.size()});
        Require(std::equal(buffer.get(), buffer.get() + copied, writer.lastData.begin()),
                "memory read copied something other than the reply's data");
        Require(std::all_of(buffer.get() + copied, buffer.get() + count,
                            [](std::uint8_t b) { return b == 0xCC; }),
                "memory read copied more than the reply held", copied, count);
        // Any result but 111 claims success, which needs the full count, a length field equal to
        // it and the address repeated in the first parameter.
        Require(r == 111 || (copied == count && writer.lastParam0 == address &&
                             writer.lastLengthField == count),
                "memory read reported whole without the whole reply");
        break;
    }
    case 8: {
        const std::uint32_t count = in.ConsumeIntegralInRange<std::uint32_t>(0, 65536);
        const Bytes bytes(count, 0x3C);
        // The parameter carries the unpadded count, while the header's data length covers the
        // padding: 33 bytes go out as 64 with count 33.
        Planned p = Simple(kCmdWriteData, {address, count, 0, 0, 0});
        p.data = Padded(bytes.data(), count, Round32(count));
        writer.Expect({p});
        link.WriteData(bytes.data(), address, count);
        break;
    }
    case 9: {
        writer.Expect({Simple(kCmdCheckCanProgram, {address, 0, 0, 0, 0})});
        CheckingNotifier notifier;
        link.CheckCanProgram(address, &notifier);
        break;
    }
    case 10: {
        const std::uint32_t count = in.ConsumeIntegralInRange<std::uint32_t>(0, kMaxImage);
        // The range ends one above the highest type that Identify may leave, so a type no link can
        // hold is tried too.
        const std::uint32_t type =
            in.ConsumeBool() ? link.WriterType() : in.ConsumeIntegralInRange<std::uint32_t>(0, 24);
        // Exactly `count` bytes, so that the sanitizer sees any read past them.
        const Bytes image(ImageBytes(), ImageBytes() + count);
        std::vector<Planned> plan;
        const IdentifiedWriter& w = link.Writer();
        std::uint32_t sent = type;
        // These variants of types 4 and 5 go out as type 3. Only the request changes: the check
        // against the link's type below still uses the type as passed.
        if (w.variantFlag != 0 && ((type == 4 && w.variant >= 80 && w.variant <= 83) ||
                                   (type == 5 && w.variant >= 96 && w.variant <= 98)))
            sent = 3;
        if (type == link.WriterType()) {
            // Cut at kPacketMaxData whatever the link's block size, and sent without padding:
            // 200000 bytes make three blocks of 65536 and one of 3392.
            for (std::uint32_t at = 0; at < count; at += kPacketMaxData) {
                const std::uint32_t size = std::min<std::uint32_t>(count - at, kPacketMaxData);
                Planned p = Simple(kCmdProgramImage, {sent, 0, count, at, kWriteGuard});
                p.data.assign(image.begin() + at, image.begin() + at + size);
                plan.push_back(std::move(p));
            }
        }
        writer.Expect(std::move(plan));
        const int r = link.ProgramImage(image.data(), count, type);
        // A type other than the link's must be refused with 11, and the empty plan makes sure that
        // nothing was sent before the refusal.
        Require(type == link.WriterType() || r == 11, "image for another type", r);
        Require(r != 0 || writer.AllSent(), "image reported written without every block");
        Require(r >= 0, "negative result", static_cast<std::size_t>(-r));
        break;
    }
    case 11: {
        const std::uint32_t count = in.ConsumeIntegralInRange<std::uint32_t>(0, kMaxImage);
        const Bytes data(ImageBytes(), ImageBytes() + count);
        writer.Expect(CheckedPlan(link, data.data(), count, address));
        const int r = link.WriteChecked(data.data(), count, address);
        Require(r != 0 || writer.AllSent(), "CRC write reported done without every block");
        Require(r >= 0, "negative result", static_cast<std::size_t>(-r));
        break;
    }
    case 12:
        writer.Expect({Simple(kCmdChecksum, {address, 0, 0, 0, 0})});
        link.SendChecksum(address);
        break;
    case 13:
        link.ResetSequence();
        writer.SequenceReset();
        break;
    case 14:
        // Closing and opening again may send no request at all.
        writer.Expect({});
        link.Close();
        link.Open();
        break;
    default:
        // The Load job's own order: identify, the region query, erase and the blocks.
        writer.Expect({Simple(kCmdIdentify)});
        // Called without places for the results, unlike the first case, so the path with the
        // arguments left out runs too.
        link.Identify();
        break;
    }
}

} // namespace
} // namespace glintwell

// Builds backend, transport and link around a single input, opens the link and runs commands until
// the input or the limit of 64 ends. Locals are destroyed in reverse order, so the transport goes
// while the backend it closes still exists.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace glintwell;
    FuzzedDataProvider in(data, size);
    FuzzBackend writer(in);
    NoWaitClock clock;
    UsbTransport transport(writer); // closed again when it goes
    {
        // A new link object for every input, built in the same place each time: a heap
        // block of its size per input cost more than the commands themselves.
        alignas(CCorvaUsb) static unsigned char storage[sizeof(CCorvaUsb)];
        CCorvaUsb* link = new (storage) CCorvaUsb(transport, clock);
        // Set before Open, so a request sent while opening counts as a breach.
        writer.Expect({});
        link->Open(); // replies held from before are taken in here
        for (int i = 0; i < 64 && in.remaining_bytes() > 0; ++i)
            RunCommand(in, writer, *link);
        // The destructor must not send anything either. It is called by hand because the object
        // was built with placement new; without the call, the next input would build over a live
        // object.
        writer.Expect({});
        link->~CCorvaUsb();
    }
    return 0;
}
