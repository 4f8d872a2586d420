// The simulated writer is as strict as a writer. Through the link (the flash memory, the
// faults it is asked for, the picture it shows) and packet by packet, without the link, so
// that the tests can send what the link never would.
#include <gtest/gtest.h>

#include <numeric>
#include <optional>

#include "Crc32.h"
#include "LinkFixture.h"
#include "LinkTestSupport.h"
#include "SimulatedWriter.h"
#include "SplashImage.h"
#include "SplashReadBack.h"
#include "WriterCommands.h"

namespace glintwell {
namespace {
namespace through_the_link {

using test::LinkFixture;

// The values count up from `first` and wrap after 255, so Bytes(5 * 65536, 0) repeats every 256
// bytes and each 64 KiB block of it starts with 0, 1, 2, 3.
std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t first) {
    std::vector<std::uint8_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

class SimulatedWriterTest : public LinkFixture {};

// Each refusal is followed by a look at the memory itself, since a refused write must also leave
// the flash as it was.
TEST_F(SimulatedWriterTest, FlashTakesWritesOnlyWhereErasedSinceTheLastWrite) {
    Connect();
    const std::vector<std::uint8_t> a = Bytes(64, 1), b = Bytes(64, 100);
    EXPECT_FALSE(link.WriteBlock(a.data(), 0x20000, 64)); // never erased
    EXPECT_EQ(writer.ReadMemory(0x20000, 64), std::vector<std::uint8_t>(64, 0xFF));

    ASSERT_TRUE(link.Erase(0x20000, 64));
    EXPECT_TRUE(link.WriteBlock(a.data(), 0x20000, 64));
    EXPECT_FALSE(link.WriteBlock(b.data(), 0x20000, 64));      // written since the erase
    // The range 0x20020 to 0x2005F has 32 written bytes and 32 erased ones; a single written part
    // is enough to refuse the whole block.
    EXPECT_FALSE(link.WriteBlock(b.data(), 0x20000 + 32, 64)); // half of it was
    EXPECT_EQ(link.WriteData(b.data(), 0x20000, 64), 111);
    EXPECT_EQ(writer.ReadMemory(0x20000, 64), a);
    // The erase asked for 64 bytes only, yet the next 64 can be written too, because an erase is
    // rounded out to whole sectors.
    EXPECT_TRUE(link.WriteBlock(b.data(), 0x20000 + 64, 64)); // erased, not yet written

    ASSERT_TRUE(link.Erase(0x20000, 64));
    // 128 bytes are read so that the second block, at 0x20040, is seen to be gone as well.
    EXPECT_EQ(writer.ReadMemory(0x20000, 128), std::vector<std::uint8_t>(128, 0xFF));
    EXPECT_TRUE(link.WriteBlock(b.data(), 0x20000, 64));
    EXPECT_EQ(writer.ReadMemory(0x20000, 64), b);
}

TEST_F(SimulatedWriterTest, EraseSetsTheRoundedRangeTo0xFF) {
    Connect();
    // Flash that was never written already reads 0xFF, so it is filled with zeros first; otherwise
    // the erase would leave no trace to check.
    writer.PreloadMemory(0, std::vector<std::uint8_t>(300000, 0x00));
    // The sector is 131,072 bytes, so 200,000 is rounded up to two of them. The 37,856 bytes
    // preloaded after that must keep their zeros.
    ASSERT_TRUE(link.Erase(0, 200000)); // 262,144 bytes
    const std::vector<std::uint8_t> memory = writer.ReadMemory(0, 300000);
    EXPECT_TRUE(
        std::all_of(memory.begin(), memory.begin() + 262144, [](auto b) { return b == 0xFF; }));
    EXPECT_TRUE(std::all_of(memory.begin() + 262144, memory.end(), [](auto b) { return b == 0; }));
}

TEST_F(SimulatedWriterTest, MemoryBeyondTheFlashIsRefused) {
    Connect();
    // The end of this range is 0xFFFE0000 + 0x20000, which is 0 in 32 bits. A bounds check that
    // adds in 32 bits would take it for a range inside the flash.
    EXPECT_FALSE(link.Erase(0xFFFE0000, 0x20000));
    EXPECT_FALSE(link.Erase(0x04000000, 1));
    // The last sector ends exactly at 0x04000000, the first address outside, and is still
    // accepted.
    EXPECT_TRUE(link.Erase(0x04000000 - 0x20000, 0x20000));
    // Reading has no refusal: addresses outside the flash read as 0xFF, here even where the range
    // runs past the top of the 32-bit addresses.
    EXPECT_EQ(writer.ReadMemory(0xFFFFFFF0, 32), std::vector<std::uint8_t>(32, 0xFF));
}

TEST_F(SimulatedWriterTest, RecordsEveryRequest) {
    Connect();
    ASSERT_TRUE(link.Erase(0x1000, 10));
    const std::vector<std::uint8_t> block = Bytes(10, 7);
    ASSERT_TRUE(link.WriteBlock(block.data(), 0x1000, 10));
    const auto requests = writer.Requests();
    // Connect() leaves nothing in the record, so the erase is entry 0 and the block entry 1.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header.code, kCmdErase);
    EXPECT_EQ(requests[0].size, 32u);
    EXPECT_TRUE(requests[0].data.empty());
    EXPECT_EQ(requests[1].header.code, kCmdWriteBlock);
    EXPECT_EQ(requests[1].header.sequence, 2u);
    // The 10 bytes travel padded to 32, after a header of 32 bytes. That is why only the first 10
    // bytes of the recorded data are compared with the block.
    EXPECT_EQ(requests[1].size, 64u);
    EXPECT_EQ(std::vector<std::uint8_t>(requests[1].data.begin(), requests[1].data.begin() + 10),
              block);
    EXPECT_EQ(writer.RequestsWithCode(kCmdWriteBlock).size(), 1u);
}

TEST_F(SimulatedWriterTest, BlockWriteFailsAtTheBlockAsked) {
    // The block number counts from 0: blocks 0 and 1 are taken and the third one is refused.
    writer.FailBlockWriteAt(2, 0x44);
    Connect();
    ASSERT_TRUE(link.Erase(0, 5 * 65536));
    const std::vector<std::uint8_t> image = Bytes(5 * 65536, 0);
    std::size_t written = 0;
    for (; written < 5; ++written) {
        if (!link.WriteBlock(image.data() + written * 65536,
                             static_cast<std::uint32_t>(written * 65536), 65536))
            break;
    }
    // The loop leaves before the increment when a block is refused, so `written` is both the count
    // of good blocks and the index of the failed one.
    EXPECT_EQ(written, 2u);
    // The refused block must not have reached the flash, which still reads as erased, while the
    // block before it is there in full.
    EXPECT_EQ(writer.ReadMemory(2 * 65536, 4), std::vector<std::uint8_t>(4, 0xFF));
    EXPECT_EQ(writer.ReadMemory(65536, 4),
              std::vector<std::uint8_t>(image.begin() + 65536, image.begin() + 65540));
}

TEST_F(SimulatedWriterTest, FaultsOnRequest) {
    writer.SetPresent(false);
    EXPECT_EQ(link.Open(), -101);
    writer.SetPresent(true);
    EXPECT_EQ(link.Open(), 0);

    writer.FailIdentify();
    // The return value and Identified() answer different questions: a refused identification still
    // returns 0, while an answer that never comes returns 111. A caller has to check both.
    EXPECT_EQ(link.Identify(), 0);
    EXPECT_FALSE(link.Identified());
    writer.SetReplyFault(kCmdIdentify, ReplyFault::NoAnswer);
    EXPECT_EQ(link.Identify(), 111);
    writer.ClearFaults();
    Reopen(); // out of step after the reply that did not come
    // The first value comes back as the writer type and the fourth through the last out parameter
    // of Identify().
    writer.SetIdentity({22, 5, 0, 9});
    std::uint32_t extra = 0;
    EXPECT_EQ(link.Identify(nullptr, nullptr, nullptr, &extra), 0);
    EXPECT_EQ(link.WriterType(), 22u);
    EXPECT_EQ(extra, 9u);

    std::uint32_t flag = 0;
    // Three outcomes have to stay apart: an address with the flag at 1, 0xFFFFFFFF with the flag
    // at 0 for region 2, and 0 when the writer refuses the request.
    EXPECT_EQ(link.QueryAddress(3, &flag), SimulatedWriter::kDefaultRegion3Address);
    EXPECT_EQ(flag, 1u);
    EXPECT_EQ(link.QueryAddress(2, &flag), 0xFFFFFFFFu);
    EXPECT_EQ(flag, 0u);
    writer.RefuseRegion();
    EXPECT_EQ(link.QueryAddress(3, &flag), 0u);

    std::uint32_t detail = 0;
    writer.FailErase(true, 0x55);
    EXPECT_FALSE(link.Erase(0, 1, &detail));
    EXPECT_EQ(detail, 0x55u);
    writer.FailErase(false);
    EXPECT_TRUE(link.Erase(0, 1));
}

TEST_F(SimulatedWriterTest, ClosedWriterTakesNothing) {
    const std::uint8_t bytes[32] = {};
    std::vector<std::uint8_t> buffer(kReadRequestSize);
    EXPECT_EQ(writer.Write(bytes), kTransferFailed);
    EXPECT_EQ(writer.Read(buffer), kTransferFailed);
    ASSERT_TRUE(writer.Open());
    // Opening twice without a Close() between is refused.
    EXPECT_FALSE(writer.Open());
    EXPECT_EQ(writer.Read(buffer), kTransferFailed); // nothing asked, nothing to answer
    writer.Close();
    // The write tried before Open() failed and must not have been counted as a request.
    EXPECT_EQ(writer.RequestCount(), 0u);
}

TEST_F(SimulatedWriterTest, ShowsTheSplashImageItWasGiven) {
    std::vector<std::uint8_t> raster(kRasterBytes);
    // The low byte of i * 13 takes 256 different values before it repeats, and i >> 11 changes the
    // pattern every 2,048 bytes, so data that lands in the wrong place shows up as mismatches.
    for (std::size_t i = 0; i < raster.size(); ++i)
        raster[i] = static_cast<std::uint8_t>((i * 13) ^ (i >> 11));
    for (const std::uint32_t format : {kPixelFormat18Bit, kPixelFormat16Bit}) {
        SCOPED_TRACE(format);
        std::vector<std::uint8_t> image(SplashImageSize(format));
        ASSERT_EQ(BuildSplashImage(raster, format, image), image.size());
        link.Close();
        Connect();
        const std::uint32_t address = 0x00E80000;
        ASSERT_TRUE(link.Erase(address, static_cast<std::uint32_t>(image.size())));
        // The step is asked for after Connect() and not fixed here, as the largest block depends
        // on the writer's type. The last block is whatever remains.
        const std::uint32_t m = link.MaxBlockSize();
        for (std::uint32_t at = 0; at < image.size(); at += m) {
            const std::uint32_t n = std::min<std::uint32_t>(m, image.size() - at);
            ASSERT_TRUE(link.WriteBlock(image.data() + at, address + at, n));
        }
        // The image is read back from the writer itself and not over the link, so the check does
        // not lean on the code that sent it.
        const auto shown = ReadBackSplash(writer, address);
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->pixelFormat, format);
        ASSERT_EQ(shown->raster.size(), kRasterBytes);
        // What the writer shows keeps the top bits of every channel.
        const unsigned keep[3] = {format == 3 ? 0xFCu : 0xF8u, 0xFCu, format == 3 ? 0xFCu : 0xF8u};
        // The masks follow the bits per channel: 6-6-6 keeps 0xFC throughout, 5-6-5 keeps 0xF8,
        // 0xFC, 0xF8. A byte of 0x0D counts as equal to 0x0C under 0xFC. Mismatches are counted so
        // that a failure prints one number and not one message per byte.
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < raster.size(); ++i)
            mismatches += (shown->raster[i] & keep[i % 3]) != (raster[i] & keep[i % 3]);
        EXPECT_EQ(mismatches, 0u);
    }
    // Nothing was written at this address, and erased flash must not pass for an image.
    EXPECT_FALSE(ReadBackSplash(writer, 0x00100000).has_value());
}

} // namespace through_the_link

namespace packet_by_packet {

using std::chrono::milliseconds;
using Bytes = std::vector<std::uint8_t>;

// Talks to the writer in raw packets, on a fake clock, so that a read that waits a second or more
// costs the test no real time. Each test gets a fresh writer, already open.
class SimulatedWriterPacketTest : public ::testing::Test {
protected:
    void SetUp() override {
        writer.SetClock(clock);
        writer.SetReadLimit(kLimit);
        ASSERT_TRUE(writer.Open());
    }

    // Only dataLength is derived from `data`; a size given in `params` is sent as it stands, so a
    // test can make the two differ. The assertion at the end leaves this helper alone, not the
    // test that called it.
    void Send(std::uint16_t code, std::array<std::uint32_t, kPacketParamCount> params = {},
              const Bytes& data = {}) {
        Bytes packet(kPacketHeaderSize + data.size());
        PacketHeader h;
        h.code = code;
        h.dataLength = static_cast<std::uint32_t>(data.size());
        h.params = params;
        EncodePacketHeader(
            h, std::span<std::uint8_t, kPacketHeaderSize>(packet.data(), kPacketHeaderSize));
        std::copy(data.begin(), data.end(), packet.begin() + kPacketHeaderSize);
        ASSERT_EQ(writer.Write(packet), static_cast<int>(packet.size()));
    }

    // The next reply's header, or nothing when the read ran out.
    std::optional<PacketHeader> Receive() {
        const int n = writer.Read(buffer);
        // The cast keeps the comparison signed: a negative result from Read() counts as too short
        // and does not turn into a huge unsigned number.
        if (n < static_cast<int>(kPacketHeaderSize))
            return std::nullopt;
        return DecodePacketHeader(
            std::span<const std::uint8_t, kPacketHeaderSize>(buffer.data(), kPacketHeaderSize));
    }

    // Returns the code of the next reply waiting, which belongs to an earlier request if one is
    // still unread, or 0 when the read ran out.
    std::uint16_t Exchange(std::uint16_t code,
                           std::array<std::uint32_t, kPacketParamCount> params = {},
                           const Bytes& data = {}) {
        Send(code, params, data);
        const auto reply = Receive();
        return reply ? reply->code : 0;
    }

    static constexpr milliseconds kLimit{1000};
    test::FakeClock clock;
    SimulatedWriter writer{16};
    Bytes buffer = Bytes(kReadRequestSize);
};

TEST_F(SimulatedWriterPacketTest, UnreadRepliesWaitInOrderAlsoAcrossAClose) {
    Send(kCmdIdentify);
    Send(kCmdQueryAddress, {3});
    EXPECT_EQ(writer.HeldReplies(), 2u);
    writer.Close();
    ASSERT_TRUE(writer.Open());
    EXPECT_EQ(Receive()->code, kCmdIdentify);
    EXPECT_EQ(Receive()->code, kCmdQueryAddress);
    EXPECT_FALSE(Receive());
    // The sum is exactly one limit, which also shows that the two reads that found a reply did not
    // wait.
    EXPECT_EQ(clock.Slept(), kLimit); // the last read waited in vain, on the clock

    Send(kCmdIdentify);
    writer.SetPresent(false); // a pulled cable empties the endpoint
    writer.SetPresent(true);
    EXPECT_EQ(writer.HeldReplies(), 0u);
}

TEST_F(SimulatedWriterPacketTest, RepliesComeInTimeOrAfterTheReadGaveUp) {
    writer.SetReplyDelay(kCmdErase, milliseconds(800));
    // 800 ms is inside the limit of 1000 ms, so the read waits just that long and gets its reply.
    EXPECT_EQ(Exchange(kCmdErase, {0, kEraseUnit}), kCmdErase);
    EXPECT_EQ(clock.Slept(), milliseconds(800));

    writer.SetReplyDelay(kCmdErase, milliseconds(5000)); // slower than the host waits
    Send(kCmdErase, {0, kEraseUnit});
    EXPECT_FALSE(Receive());
    EXPECT_EQ(writer.HeldReplies(), 1u);
    // Requests are numbered from 0, so the count so far is the number of the next one, the
    // Identify below.
    writer.ReplyLateTo(writer.RequestCount()); // the next request's reply comes late
    Send(kCmdIdentify);
    // The erase was sent at 800 ms and its reply is due at 5800. Two reads have given up by the
    // end of this line, at 1800 and at 2800. The query's own reply may not overtake the two before
    // it, so the result is 0.
    EXPECT_EQ(Exchange(kCmdQueryAddress, {3}), 0); // the late erase reply is not in yet
    clock.SleepFor(milliseconds(5000));
    // The clock now stands at 7800 ms, past the time of the erase reply, and the three replies
    // come in the order of their requests.
    EXPECT_EQ(Receive()->code, kCmdErase);
    EXPECT_EQ(Receive()->code, kCmdIdentify);
    EXPECT_EQ(Receive()->code, kCmdQueryAddress);
}

TEST_F(SimulatedWriterPacketTest, EraseTakesWholeSectors) {
    const std::uint32_t base = 0x00400000;
    writer.PreloadMemory(base, Bytes(3 * kEraseUnit, 0x11));
    // The range starts 0x10 into the middle sector and is 0x20 long. The start is rounded down and
    // the end up, so exactly that sector is erased and both neighbours keep their 0x11.
    EXPECT_EQ(Exchange(kCmdErase, {base + kEraseUnit + 0x10, 0x20}), kCmdErase);
    EXPECT_EQ(writer.ReadMemory(base, kEraseUnit), Bytes(kEraseUnit, 0x11));
    EXPECT_EQ(writer.ReadMemory(base + kEraseUnit, kEraseUnit), Bytes(kEraseUnit, 0xFF));
    EXPECT_EQ(writer.ReadMemory(base + 2 * kEraseUnit, kEraseUnit), Bytes(kEraseUnit, 0x11));
    // The whole sector is writable again, also where the range asked for did not reach.
    EXPECT_EQ(Exchange(kCmdWriteBlock, {base + kEraseUnit, 32}, Bytes(32, 0x22)), kReplyAccepted);
}

TEST_F(SimulatedWriterPacketTest, BlockPaddingIsWrittenAsSent) {
    ASSERT_EQ(Exchange(kCmdErase, {0, kEraseUnit}), kCmdErase);
    // 100 bytes are padded to the next multiple of 32, which is 128. The packet says 100 in its
    // parameters and carries all 128.
    Bytes block(128, 0);
    std::fill_n(block.begin(), 100, std::uint8_t{0xAB});
    ASSERT_EQ(Exchange(kCmdWriteBlock, {0, 100}, block), kReplyAccepted);
    // One byte more than the padded block is read, to see that the write stopped at 128: 100 bytes
    // of 0xAB, 28 zeros, then 0xFF.
    EXPECT_EQ(writer.ReadMemory(0, 129), [] {
        Bytes b(129, 0);
        std::fill_n(b.begin(), 100, std::uint8_t{0xAB});
        b[128] = 0xFF;
        return b;
    }());
    // The padding was written: a block right after the 100 bytes finds no erased flash.
    EXPECT_EQ(Exchange(kCmdWriteBlock, {100, 32}, Bytes(32, 1)), kReplyError);
}

TEST_F(SimulatedWriterPacketTest, LargestBlockDependsOnTheType) {
    struct Case {
        std::uint32_t type;
        std::uint32_t size;
        std::uint16_t reply;
    };
    // 8,224 is 8,192 plus one step of 32, the smallest padded block over the limit of type 2.
    const Case kCases[] = {
        {2, 8192, kReplyAccepted},  {2, 8224, kReplyError},      {6, 16384, kReplyError},
        {15, 8192, kReplyAccepted}, {16, 65536, kReplyAccepted}, {0, 65536, kReplyAccepted},
        {14, 65536, kReplyError},
    };
    for (const Case& c : kCases) {
        writer.SetType(c.type);
        // All the cases write at address 0. Without a new erase, a case that follows an accepted
        // block would be refused for that reason and not for its size.
        ASSERT_EQ(Exchange(kCmdErase, {0, kEraseUnit}), kCmdErase);
        EXPECT_EQ(Exchange(kCmdWriteBlock, {0, c.size}, Bytes(c.size, 0x5A)), c.reply)
            << "type " << c.type << ", " << c.size << " bytes";
    }
}

TEST_F(SimulatedWriterPacketTest, CrcWriteTakesItsLastBlockOnlyAfterTheRightChecksum) {
    const std::uint32_t address = 0x00100000;
    const Bytes first(65536, 0x31), last(65536, 0x32);
    // The checksum runs over both blocks in the order they are sent, not over the last one alone.
    RunningCrc crc;
    crc.Update(first);
    crc.Update(last);
    // An empty `beforeFirst` or `beforeLast` means that no checksum packet is sent at that point.
    struct Case {
        const char* what;
        std::optional<std::uint32_t> beforeFirst, beforeLast;
        std::uint16_t firstReply, lastReply;
    };
    const Case kCases[] = {
        {"right", std::nullopt, crc.Value(), kReplyAccepted, kReplyAccepted},
        {"wrong value", std::nullopt, crc.Value() ^ 1, kReplyAccepted, kReplyError},
        {"missing", std::nullopt, std::nullopt, kReplyAccepted, kReplyError},
        {"too early", crc.Value(), std::nullopt, kReplyError, kReplyError},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The third value is the size of the whole write, 131,072 bytes, and the fourth the offset
        // of this block in it; only the offset changes for the second block.
        const std::array<std::uint32_t, 5> head{16, address, 2 * 65536, 0, kWriteGuard};
        // Exchange() also takes the reply to the checksum off the queue. With Send() alone, the
        // next Exchange() would return that reply in place of the block's.
        if (c.beforeFirst)
            Exchange(kCmdChecksum, {*c.beforeFirst});
        EXPECT_EQ(Exchange(kCmdWriteChecked, head, first), c.firstReply);
        if (c.beforeLast)
            Exchange(kCmdChecksum, {*c.beforeLast});
        auto second = head;
        second[3] = 65536;
        EXPECT_EQ(Exchange(kCmdWriteChecked, second, last), c.lastReply);
        // No erase is sent between the cases, yet after "right" has left 0x32 here, "wrong value"
        // finds 0xFF: an accepted first block clears the room for the whole write, not just its
        // own.
        EXPECT_EQ(writer.ReadMemory(address + 65536, 1)[0],
                  c.lastReply == kReplyAccepted ? 0x32 : 0xFF);
    }
}

TEST_F(SimulatedWriterPacketTest, CorruptedFlashKeepsOneWrongByte) {
    writer.CorruptFlashAt(0x40);
    ASSERT_EQ(Exchange(kCmdErase, {0, kEraseUnit}), kCmdErase);
    // The write is still reported as accepted; only reading the memory back shows the wrong byte.
    ASSERT_EQ(Exchange(kCmdWriteBlock, {0, 128}, Bytes(128, 0x80)), kReplyAccepted);
    Bytes expected(128, 0x80);
    expected[0x40] = 0x81;
    EXPECT_EQ(writer.ReadMemory(0, 128), expected);
}

} // namespace packet_by_packet
} // namespace
} // namespace glintwell
