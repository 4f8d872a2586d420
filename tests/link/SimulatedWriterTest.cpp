// The simulated writer is as strict as a writer: these tests talk to it packet by packet,
// without the link, so that they can send what the link never would.
#include <gtest/gtest.h>

#include <optional>

#include "Crc32.h"
#include "LinkTestSupport.h"
#include "SimulatedWriter.h"
#include "WriterCommands.h"

namespace glintwell {
namespace {

using std::chrono::milliseconds;
using Bytes = std::vector<std::uint8_t>;

// Fixture for packet-level tests: it opens the writer on a fake clock, so that read limits and
// reply delays pass as clock time and can be checked exactly with Slept(). Send, Receive and
// Exchange build and decode the raw packets without the link.
class SimulatedWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        writer.SetClock(clock);
        writer.SetReadLimit(kLimit);
        ASSERT_TRUE(writer.Open());
    }

    // The header's dataLength comes from the data, while the params go out as given. A test can
    // therefore name one size in the params and send another, such as 100 in the params with 128
    // bytes of data.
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
        // An ASSERT in a helper returns from the helper alone; the calling test goes on after it.
        ASSERT_EQ(writer.Write(packet), static_cast<int>(packet.size()));
    }

    // The next reply's header, or nothing when the read ran out.
    std::optional<PacketHeader> Receive() {
        const int n = writer.Read(buffer);
        // A failure code is negative, so this one comparison covers both a failed read and a reply
        // too short to hold a header.
        if (n < static_cast<int>(kPacketHeaderSize))
            return std::nullopt;
        return DecodePacketHeader(
            std::span<const std::uint8_t, kPacketHeaderSize>(buffer.data(), kPacketHeaderSize));
    }

    // Does one send and one read. The read brings the oldest reply still waiting, which is the
    // answer to this request only if nothing older was left unread; 0 means that no reply came
    // within the read limit.
    std::uint16_t Exchange(std::uint16_t code,
                           std::array<std::uint32_t, kPacketParamCount> params = {},
                           const Bytes& data = {}) {
        Send(code, params, data);
        const auto reply = Receive();
        return reply ? reply->code : 0;
    }

    static constexpr milliseconds kLimit{1000};
    // Declared before the writer, so that the clock is destroyed after the writer that was given
    // it.
    test::FakeClock clock;
    SimulatedWriter writer{16};
    Bytes buffer = Bytes(kReadRequestSize);
};

TEST_F(SimulatedWriterTest, UnreadRepliesWaitInOrderAlsoAcrossAClose) {
    Send(kCmdIdentify);
    Send(kCmdQueryAddress, {3});
    EXPECT_EQ(writer.HeldReplies(), 2u);
    writer.Close();
    ASSERT_TRUE(writer.Open());
    EXPECT_EQ(Receive()->code, kCmdIdentify);
    EXPECT_EQ(Receive()->code, kCmdQueryAddress);
    EXPECT_FALSE(Receive());
    // The total is exactly one limit, so the two reads that found a reply took no clock time.
    EXPECT_EQ(clock.Slept(), kLimit); // the last read waited in vain, on the clock

    Send(kCmdIdentify);
    writer.SetPresent(false); // a pulled cable empties the endpoint
    writer.SetPresent(true);
    EXPECT_EQ(writer.HeldReplies(), 0u);
}

TEST_F(SimulatedWriterTest, RepliesComeInTimeOrAfterTheReadGaveUp) {
    // 800 ms is within the 1000 ms read limit: the read ends when the reply is due, and the clock
    // moves by 800, not by the whole limit.
    writer.SetReplyDelay(kCmdErase, milliseconds(800));
    EXPECT_EQ(Exchange(kCmdErase, {0, kEraseUnit}), kCmdErase);
    EXPECT_EQ(clock.Slept(), milliseconds(800));

    writer.SetReplyDelay(kCmdErase, milliseconds(5000)); // slower than the host waits
    Send(kCmdErase, {0, kEraseUnit});
    EXPECT_FALSE(Receive());
    EXPECT_EQ(writer.HeldReplies(), 1u);
    writer.ReplyLateTo(writer.RequestCount()); // the next request's reply comes late
    Send(kCmdIdentify);
    // The erase reply is due 5000 ms after its request, and only 2000 ms have passed when this
    // read ends. Replies keep their order, so the address reply cannot overtake it and the
    // exchange gives 0.
    EXPECT_EQ(Exchange(kCmdQueryAddress, {3}), 0); // the late erase reply is not in yet
    clock.SleepFor(milliseconds(5000));
    EXPECT_EQ(Receive()->code, kCmdErase);
    EXPECT_EQ(Receive()->code, kCmdIdentify);
    EXPECT_EQ(Receive()->code, kCmdQueryAddress);
}

TEST_F(SimulatedWriterTest, EraseTakesWholeSectors) {
    const std::uint32_t base = 0x00400000;
    writer.PreloadMemory(base, Bytes(3 * kEraseUnit, 0x11));
    // The range starts 0x10 into the second sector and is 0x20 long, so it touches neither end of
    // the sector. The reads below expect that sector to be 0xFF throughout and both neighbours to
    // keep 0x11.
    EXPECT_EQ(Exchange(kCmdErase, {base + kEraseUnit + 0x10, 0x20}), kCmdErase);
    EXPECT_EQ(writer.ReadMemory(base, kEraseUnit), Bytes(kEraseUnit, 0x11));
    EXPECT_EQ(writer.ReadMemory(base + kEraseUnit, kEraseUnit), Bytes(kEraseUnit, 0xFF));
    EXPECT_EQ(writer.ReadMemory(base + 2 * kEraseUnit, kEraseUnit), Bytes(kEraseUnit, 0x11));
    // The whole sector is writable again, also where the range asked for did not reach.
    EXPECT_EQ(Exchange(kCmdWriteBlock, {base + kEraseUnit, 32}, Bytes(32, 0x22)), kReplyAccepted);
}

TEST_F(SimulatedWriterTest, BlockPaddingIsWrittenAsSent) {
    ASSERT_EQ(Exchange(kCmdErase, {0, kEraseUnit}), kCmdErase);
    // The params say 100 bytes but the packet carries 128, so the last 28 bytes are zero padding.
    Bytes block(128, 0);
    std::fill_n(block.begin(), 100, std::uint8_t{0xAB});
    ASSERT_EQ(Exchange(kCmdWriteBlock, {0, 100}, block), kReplyAccepted);
    // One byte more than the block is read, to show where the write stopped: 0 to 99 hold 0xAB,
    // 100 to 127 hold the zero padding, and 128 is still erased.
    EXPECT_EQ(writer.ReadMemory(0, 129), [] {
        Bytes b(129, 0);
        std::fill_n(b.begin(), 100, std::uint8_t{0xAB});
        b[128] = 0xFF;
        return b;
    }());
    // The padding was written: a block right after the 100 bytes finds no erased flash.
    EXPECT_EQ(Exchange(kCmdWriteBlock, {100, 32}, Bytes(32, 1)), kReplyError);
}

TEST_F(SimulatedWriterTest, LargestBlockDependsOnTheType) {
    struct Case {
        std::uint32_t type;
        std::uint32_t size;
        std::uint16_t reply;
    };
    // 8224 is 32 bytes over the 8192 limit of type 2. Types 14 and 15 share the small limit, and
    // type 16 takes 65536 again.
    const Case kCases[] = {
        {2, 8192, kReplyAccepted},  {2, 8224, kReplyError},      {6, 16384, kReplyError},
        {15, 8192, kReplyAccepted}, {16, 65536, kReplyAccepted}, {0, 65536, kReplyAccepted},
        {14, 65536, kReplyError},
    };
    for (const Case& c : kCases) {
        writer.SetType(c.type);
        // Each case needs fresh flash: after an accepted block the bytes hold 0x5A, and the next
        // case would be refused for that instead of for its size.
        ASSERT_EQ(Exchange(kCmdErase, {0, kEraseUnit}), kCmdErase);
        EXPECT_EQ(Exchange(kCmdWriteBlock, {0, c.size}, Bytes(c.size, 0x5A)), c.reply)
            << "type " << c.type << ", " << c.size << " bytes";
    }
}

TEST_F(SimulatedWriterTest, CrcWriteTakesItsLastBlockOnlyAfterTheRightChecksum) {
    const std::uint32_t address = 0x00100000;
    const Bytes first(65536, 0x31), last(65536, 0x32);
    // One checksum runs over both blocks in the order they are sent, 131072 bytes in all.
    RunningCrc crc;
    crc.Update(first);
    crc.Update(last);
    struct Case {
        const char* what;
        std::optional<std::uint32_t> beforeFirst, beforeLast;
        std::uint16_t firstReply, lastReply;
    };
    // The last row sends the right value, but before the first block. That block is then refused,
    // and the last one with it.
    const Case kCases[] = {
        {"right", std::nullopt, crc.Value(), kReplyAccepted, kReplyAccepted},
        {"wrong value", std::nullopt, crc.Value() ^ 1, kReplyAccepted, kReplyError},
        {"missing", std::nullopt, std::nullopt, kReplyAccepted, kReplyError},
        {"too early", crc.Value(), std::nullopt, kReplyError, kReplyError},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The third value is the total of both blocks and the fourth is the offset of this block.
        // The second packet differs only in that offset, 65536 instead of 0.
        const std::array<std::uint32_t, 5> head{16, address, 2 * 65536, 0, kWriteGuard};
        if (c.beforeFirst)
            Exchange(kCmdChecksum, {*c.beforeFirst});
        EXPECT_EQ(Exchange(kCmdWriteChecked, head, first), c.firstReply);
        if (c.beforeLast)
            Exchange(kCmdChecksum, {*c.beforeLast});
        auto second = head;
        second[3] = 65536;
        EXPECT_EQ(Exchange(kCmdWriteChecked, second, last), c.lastReply);
        // The first case leaves 0x32 here. That the next case expects 0xFF also shows that a new
        // checked write erases the place of its last block before that block is accepted.
        EXPECT_EQ(writer.ReadMemory(address + 65536, 1)[0],
                  c.lastReply == kReplyAccepted ? 0x32 : 0xFF);
    }
}

TEST_F(SimulatedWriterTest, CorruptedFlashKeepsOneWrongByte) {
    // Set before the erase and the write, so the test also shows that the wrong byte outlasts
    // both: 0x80 is written at 0x40 and 0x81 is read back.
    writer.CorruptFlashAt(0x40);
    ASSERT_EQ(Exchange(kCmdErase, {0, kEraseUnit}), kCmdErase);
    ASSERT_EQ(Exchange(kCmdWriteBlock, {0, 128}, Bytes(128, 0x80)), kReplyAccepted);
    Bytes expected(128, 0x80);
    expected[0x40] = 0x81;
    EXPECT_EQ(writer.ReadMemory(0, 128), expected);
}

} // namespace
} // namespace glintwell
