/*
 * Drives the link object against a simulated writer and checks two sides of an exchange: what the
 * call returns and which request the writer recorded. The fixture joins link, transport, writer
 * and fake clock, so a test sets up the writer's answer, calls the link, then reads the recorded
 * header, parameters and data. Connect() opens, identifies and clears the recorded requests; tests
 * that call Open() alone work with the 8,192-byte block size that holds before an identify. The
 * open connection belongs to the transport, while the sequence number and the identified writer
 * are kept in the link.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "LinkFixture.h"

namespace glintwell {
namespace {

using test::LinkFixture;
using test::RawReply;

class CCorvaUsbTest : public LinkFixture {};

// Before an identify the link answers with type 23 and 8,192-byte blocks, and a command on a
// closed link fails without reaching the writer or moving the sequence number.
TEST_F(CCorvaUsbTest, BeforeOpenNothingIsSentAndTheWriterIsUnknown) {
    EXPECT_EQ(link.MaxBlockSize(), 8192u);
    EXPECT_EQ(link.WriterType(), 23u);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.Identify(), 111);
    EXPECT_FALSE(link.Erase(0, 1));
    EXPECT_EQ(writer.RequestCount(), 0u);
    EXPECT_EQ(link.SequenceNumber(), 0u);
}

// The number moves on when a reply is received, not when a request is sent. The unanswered fourth
// request therefore leaves it at 3.
TEST_F(CCorvaUsbTest, SequenceNumberCountsSuccessfulReceives) {
    ASSERT_EQ(link.Open(), 0);
    link.Identify();
    link.QueryAddress(3);
    link.Erase(0, 0);
    writer.SetReplyFault(kCmdIdentify, ReplyFault::NoAnswer);
    EXPECT_EQ(link.Identify(), 111); // fourth request, no reply
    writer.SetReplyFault(kCmdIdentify, ReplyFault::None);
    link.Identify(); // out of step: nothing goes out until the link opens again
    EXPECT_EQ(writer.RequestCount(), 4u);
    Reopen();
    link.Identify();
    const auto requests = writer.Requests();
    ASSERT_EQ(requests.size(), 5u);
    // The last two requests both carry 3: the first got no reply, and reopening does not reset the
    // counter. The reply to the second makes it 4.
    const std::uint32_t kExpected[] = {0, 1, 2, 3, 3};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].header.sequence, kExpected[i]) << "request " << i;
        EXPECT_EQ(requests[i].header.magic[0], 'Q');
        EXPECT_EQ(requests[i].header.magic[1], 'V');
    }
    EXPECT_EQ(link.SequenceNumber(), 4u);
    link.ResetSequence();
    link.Identify();
    EXPECT_EQ(writer.Requests().back().header.sequence, 0u);
}

TEST_F(CCorvaUsbTest, IdentifyStoresTheRefinedWriter) {
    // Type 3 with variant 97 is stored and returned as type 5, so WriterType() need not equal the
    // number in the reply.
    writer.SetIdentity({3, 97, 1, 1234});
    ASSERT_EQ(link.Open(), 0);
    std::uint32_t type = 99, variant = 99, flag = 99, extra = 99;
    EXPECT_EQ(link.Identify(&type, &variant, &flag, &extra), 0);
    EXPECT_EQ(type, 5u);
    EXPECT_EQ(variant, 97u);
    EXPECT_EQ(flag, 1u);
    EXPECT_EQ(extra, 99u); // only from type 16 up
    EXPECT_EQ(link.WriterType(), 5u);
    EXPECT_EQ(link.MaxBlockSize(), 65536u);

    const RecordedRequest request = writer.Requests().back();
    EXPECT_EQ(request.header.code, kCmdIdentify);
    EXPECT_EQ(request.header.dataLength, 0u);
    EXPECT_EQ(request.header.params, (std::array<std::uint32_t, 5>{}));
    EXPECT_EQ(request.size, 32u);

    // Type 40 comes back as 23, the same value that an unidentified link reports, so only
    // Identified() tells the two apart.
    writer.SetIdentity({40, 0, 0, 77});
    EXPECT_EQ(link.Identify(&type, &variant, &flag, &extra), 0);
    EXPECT_EQ(type, 23u);
    EXPECT_EQ(extra, 77u);

    writer.SetIdentity({2, 0, 0, 0});
    link.Identify();
    EXPECT_EQ(link.MaxBlockSize(), 8192u);
}

TEST_F(CCorvaUsbTest, IdentifyAnsweredWithAnErrorStoresNothing) {
    writer.FailIdentify();
    ASSERT_EQ(link.Open(), 0);
    std::uint32_t type = 99;
    // The return value 0 says only that a reply came. Callers must ask Identified() to learn
    // whether it was an identify reply, and their output variables stay untouched if it was not.
    EXPECT_EQ(link.Identify(&type), 0);
    EXPECT_EQ(type, 99u);
    EXPECT_FALSE(link.Identified());
    EXPECT_EQ(link.WriterType(), 23u);
    EXPECT_EQ(link.MaxBlockSize(), 8192u);
}

// Nothing an identify said carries over: not to the next connection, and not past an
// identify that got no identify reply.
TEST_F(CCorvaUsbTest, AnIdentifyCountsOnlyForItsOwnConnectionAndReply) {
    writer.SetType(16);
    Connect();
    EXPECT_EQ(link.WriterType(), 16u);
    writer.FailIdentify();
    EXPECT_EQ(link.Identify(), 0);
    EXPECT_FALSE(link.Identified());

    writer.FailIdentify(false);
    ASSERT_EQ(link.Identify(), 0);
    ASSERT_TRUE(link.Identified());
    ASSERT_EQ(link.Close(), 0);
    ASSERT_EQ(link.Open(), 0);
    EXPECT_FALSE(link.Identified());
    EXPECT_EQ(link.WriterType(), 23u);
    EXPECT_EQ(link.Writer(), IdentifiedWriter{});
    // On a new connection a failed identify must leave type 23. Type 16 here would mean the
    // earlier connection's answer had survived.
    writer.FailIdentify();
    EXPECT_EQ(link.Identify(), 0);
    EXPECT_FALSE(link.Identified());
    EXPECT_EQ(link.WriterType(), 23u);
}

TEST_F(CCorvaUsbTest, OpenResetsTheBlockSize) {
    // Type 16 raises the block size to 65,536. A new Open() drops it to 8,192 until the next
    // identify, since another writer may be connected by then.
    Connect();
    EXPECT_EQ(link.MaxBlockSize(), 65536u);
    ASSERT_EQ(link.Close(), 0);
    ASSERT_EQ(link.Open(), 0);
    EXPECT_EQ(link.MaxBlockSize(), 8192u);
}

TEST_F(CCorvaUsbTest, EraseRoundsToWholeSectors) {
    // Lengths are rounded up to multiples of 131,072: 200,000 becomes two sectors, an exact sector
    // stays as it is, one byte more takes a second, and 0 stays 0 instead of becoming a sector.
    const std::pair<std::uint32_t, std::uint32_t> kCases[] = {
        {200000, 262144}, {131072, 131072}, {1, 131072}, {0, 0}, {131073, 262144}};
    Connect();
    for (const auto& [length, sent] : kCases) {
        writer.ClearRequests();
        EXPECT_TRUE(link.Erase(0x00E80000, length)) << length;
        const RecordedRequest r = writer.Requests().at(0);
        EXPECT_EQ(r.header.code, kCmdErase);
        EXPECT_EQ(r.header.params, (std::array<std::uint32_t, 5>{0x00E80000, sent, 0, 0, 0}));
        EXPECT_EQ(r.size, 32u);
    }
}

TEST_F(CCorvaUsbTest, EraseErrorGivesTheDetail) {
    Connect();
    writer.FailErase(true, 42);
    std::uint32_t detail = 0;
    EXPECT_FALSE(link.Erase(0, 10, &detail));
    EXPECT_EQ(detail, 42u);
    EXPECT_FALSE(link.Erase(0, 10)); // no detail pointer
}

// Parameter 1 keeps the true length of 100, while dataLength counts the padded 128 bytes. With the
// 32-byte header that makes a transfer of 160.
TEST_F(CCorvaUsbTest, WriteBlockOf100BytesIsPaddedTo128) {
    ASSERT_EQ(link.Open(), 0); // block size 8,192 until identify
    ASSERT_TRUE(link.Erase(0x1000, 100));
    std::vector<std::uint8_t> block(100);
    std::iota(block.begin(), block.end(), std::uint8_t{1});
    EXPECT_TRUE(link.WriteBlock(block.data(), 0x1000, 100));
    const RecordedRequest r = writer.Requests().back();
    EXPECT_EQ(r.header.code, kCmdWriteBlock);
    EXPECT_EQ(r.header.dataLength, 128u);
    EXPECT_EQ(r.header.params, (std::array<std::uint32_t, 5>{0x1000, 100, 0, 0, 0}));
    EXPECT_EQ(r.size, 160u);
    ASSERT_EQ(r.data.size(), 128u);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), r.data.begin()));
    EXPECT_TRUE(std::all_of(r.data.begin() + 100, r.data.end(), [](auto b) { return b == 0; }));
    EXPECT_EQ(writer.ReadMemory(0x1000, 100), block);
}

TEST_F(CCorvaUsbTest, WriteBlockPadsOverWhatTheBufferHeldBefore) {
    ASSERT_EQ(link.Open(), 0);
    ASSERT_TRUE(link.Erase(0, 2 * 8192));
    // The first block fills the buffer with 0xEE, so padding that was not cleared would show up as
    // 0xEE in the 31 bytes after the small block's single byte.
    const std::vector<std::uint8_t> full(8192, 0xEE), small(1, 0x01);
    ASSERT_TRUE(link.WriteBlock(full.data(), 0, 8192));
    ASSERT_TRUE(link.WriteBlock(small.data(), 8192, 1));
    const RecordedRequest r = writer.Requests().back();
    ASSERT_EQ(r.data.size(), 32u);
    EXPECT_EQ(r.data[0], 0x01);
    EXPECT_TRUE(std::all_of(r.data.begin() + 1, r.data.end(), [](auto b) { return b == 0; }));
}

TEST_F(CCorvaUsbTest, BlockLongerThanTheMaximumIsRefusedUnsent) {
    ASSERT_EQ(link.Open(), 0);
    // One byte over the 8,192 limit that holds before an identify. A null pointer is refused in
    // the same way, before anything is sent.
    const std::vector<std::uint8_t> block(8193);
    EXPECT_FALSE(link.WriteBlock(block.data(), 0, 8193));
    EXPECT_FALSE(link.WriteBlock(nullptr, 0, 10));
    EXPECT_EQ(writer.RequestCount(), 0u);
}

// A reply code and whether Erase and WriteBlock should each take it as success.
struct ReplyCodeCase {
    std::uint16_t code;
    bool eraseOk, writeOk;
};

TEST_F(CCorvaUsbTest, OnlyTheRightReplyCodeCounts) {
    Connect();
    // Erase wants its own command code back, but WriteBlock wants kReplyAccepted and fails even on
    // its own code. No code satisfies both.
    const ReplyCodeCase kCases[] = {
        {kReplyAccepted, false, true},
        {kCmdErase, true, false},
        {kCmdWriteBlock, false, false},
        {kReplyError, false, false},
        {0, false, false},
        {1, false, false},
        {0xFFFF, false, false},
        {kCmdQueryAddress, false, false},
    };
    const std::uint8_t bytes[32] = {};
    for (const ReplyCodeCase& c : kCases) {
        AnswerWith(RawReply(c.code));
        EXPECT_EQ(link.Erase(0, 1), c.eraseOk) << c.code;
        EXPECT_EQ(link.WriteBlock(bytes, 0, 32), c.writeOk) << c.code;
    }
}

TEST_F(CCorvaUsbTest, QueryAddressAnswersAndRefusals) {
    Connect();
    writer.SetRegion3(0x00300000, 1);
    // Starting from 7 shows that the call really writes the flag, because both 0 and 1 differ from
    // it.
    std::uint32_t success = 7;
    EXPECT_EQ(link.QueryAddress(3, &success), 0x00300000u);
    EXPECT_EQ(success, 1u);
    const RecordedRequest r = writer.Requests().back();
    EXPECT_EQ(r.header.code, kCmdQueryAddress);
    EXPECT_EQ(r.header.params, (std::array<std::uint32_t, 5>{3, 0, 0, 0, 0}));

    writer.RefuseRegion();
    success = 7;
    EXPECT_EQ(link.QueryAddress(3, &success), 0u);
    EXPECT_EQ(success, 0u);
    writer.RefuseRegion(false);

    // A missing reply gives the same 0 and cleared flag as a refusal, so the caller cannot tell
    // them apart.
    writer.SetReplyFault(kCmdQueryAddress, ReplyFault::NoAnswer);
    success = 7;
    EXPECT_EQ(link.QueryAddress(3, &success), 0u);
    EXPECT_EQ(success, 0u);
    writer.SetReplyFault(kCmdQueryAddress, ReplyFault::None);
    Reopen();

    // The writer's own flag is passed on as it is.
    writer.SetRegion3(0xFFFFFFFF, 0);
    // The address is returned even when the writer's flag is 0, so a caller that passes no flag
    // pointer cannot see that the writer marked it unsuccessful.
    EXPECT_EQ(link.QueryAddress(3, &success), 0xFFFFFFFFu);
    EXPECT_EQ(success, 0u);
    EXPECT_EQ(link.QueryAddress(3), 0xFFFFFFFFu);
}

TEST_F(CCorvaUsbTest, CloseWithoutOpenReturnsAtOnce) {
    EXPECT_EQ(link.Close(), -201);
    EXPECT_EQ(clock.Slept(), std::chrono::milliseconds(0));
}

// The two seconds pass on the fake clock only. The second Close() finds nothing open and adds no
// further wait.
TEST_F(CCorvaUsbTest, CloseWaitsTwoSecondsThenCloses) {
    Connect();
    EXPECT_EQ(link.Close(), 0);
    EXPECT_EQ(clock.Slept(), std::chrono::milliseconds(2000));
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(link.Close(), -201);
    EXPECT_EQ(clock.Slept(), std::chrono::milliseconds(2000));
}

TEST_F(CCorvaUsbTest, SecondOpenReportsFailureButTheConnectionStays) {
    ASSERT_EQ(link.Open(), 0);
    test::FakeClock otherClock;
    CCorvaUsb other(transport, otherClock);
    // Open() returns -101 when the transport is already open, yet IsOpen() is true for both
    // objects because they share that transport.
    EXPECT_EQ(other.Open(), -101);
    EXPECT_TRUE(other.IsOpen());
    EXPECT_TRUE(link.IsOpen());
    EXPECT_EQ(writer.OpenCount(), 1);
    EXPECT_EQ(link.Identify(), 0);
    EXPECT_EQ(other.Close(), 0); // the connection is the transport's, not the object's
}

TEST_F(CCorvaUsbTest, NoWriterMeansOpenFails) {
    writer.SetPresent(false);
    // The same -101 as for a connection that is already open; IsOpen() tells the cases apart.
    EXPECT_EQ(link.Open(), -101);
    EXPECT_FALSE(link.IsOpen());
}

TEST_F(CCorvaUsbTest, DestructorClosesAnOpenConnection) {
    // The clock is declared outside the block so that it outlives the link and can show the
    // two-second wait made by the destructor.
    test::FakeClock otherClock;
    {
        CCorvaUsb scoped(transport, otherClock);
        ASSERT_EQ(scoped.Open(), 0);
    }
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(otherClock.Slept(), std::chrono::milliseconds(2000));
}

TEST_F(CCorvaUsbTest, ReplyMagicAndSequenceAreNotExamined) {
    Connect();
    std::vector<std::uint8_t> reply = RawReply(kCmdErase);
    // Bytes 0 and 1 are the magic and the sequence number starts at byte 2. Both are spoiled here
    // while the code stays right, and the erase still succeeds.
    reply[0] = 'X';
    reply[1] = 'Y';
    PutLe32(reply.data() + 2, 0xDEADBEEF);
    AnswerWith(reply);
    EXPECT_TRUE(link.Erase(0, 1));
}

TEST_F(CCorvaUsbTest, SendTimeoutIsRetriedOnce) {
    Connect();
    // One timeout is absorbed by the second attempt. Two in a row use up both attempts, so only
    // the first Erase reaches the writer and the count below is 1.
    writer.QueueWriteResults({kTransferTimeoutAtStart});
    EXPECT_TRUE(link.Erase(0, 1));
    writer.QueueWriteResults({kTransferTimeoutAtStart, kTransferTimeoutAtStart});
    EXPECT_FALSE(link.Erase(0, 1)); // nothing went out, so nothing comes back
    EXPECT_EQ(writer.RequestsWithCode(kCmdErase).size(), 1u);
}

} // namespace
} // namespace glintwell
