/*
 * Checks the link's commands against a simulated writer, from the exact requests sent to the
 * result returned for each kind of reply. A test connects, may replace the writer's answer or
 * silence it, calls one link method and then looks at the recorded requests and the writer's
 * memory. The image and checked-write tests also pin down how data is cut into blocks, where the
 * checksum goes and that a bad reply ends the transfer. Tests that change the writer's identity
 * close the link and connect again so that the new identity is read.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "Crc32.h"
#include "LinkFixture.h"

namespace glintwell {
namespace {

using test::LinkFixture;
using test::RawReply;
using test::RecordingNotifier;

// Fills a buffer so that misplaced blocks show up. The product alone repeats every 256 bytes; the
// shifted term adds 1 for each 512 bytes passed. So byte 0 is 0, byte 512 is 1 and byte 65536 is
// 128, which makes neighbouring blocks of 65,536 bytes differ. The whole pattern repeats after
// 131,072 bytes.
std::vector<std::uint8_t> Pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
    return v;
}

class CCorvaUsbCommandsTest : public LinkFixture {};

// JAMCRC is the common CRC-32 without its final inversion, so the check string gives the
// complement of 0xCBF43926 and empty input leaves the starting value. Feeding four bytes and then
// the other five singly must give the same value as one call, which the checked write relies on
// when it sums block by block.
TEST(Crc32Test, JamcrcOfTheCheckString) {
    const std::string check = "123456789";
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size());
    EXPECT_EQ(Jamcrc(bytes), 0x340BC6D9u);
    EXPECT_EQ(Jamcrc({}), 0xFFFFFFFFu);
    RunningCrc piecewise;
    piecewise.Update(bytes.first(4));
    for (std::uint8_t b : bytes.subspan(4))
        piecewise.Update(b);
    EXPECT_EQ(piecewise.Value(), 0x340BC6D9u);
    EXPECT_EQ(CrcTable()[1], 0x77073096u);
    EXPECT_EQ(CrcTable()[255], 0x2D02EF8Du);
}

TEST_F(CCorvaUsbCommandsTest, GetInfoAndSetValue) {
    Connect();
    writer.SetInfo({11, 22, 33, 44});
    std::uint32_t a = 0, b = 0, d = 0;
    // The null third pointer shows that a caller may leave out a value it does not need; the
    // fourth still arrives in its own place.
    EXPECT_EQ(link.GetInfo(&a, &b, nullptr, &d), 0);
    EXPECT_EQ(a, 11u);
    EXPECT_EQ(b, 22u);
    EXPECT_EQ(d, 44u);
    EXPECT_EQ(writer.Requests().back().header.code, kCmdGetInfo);

    EXPECT_EQ(link.SetValue(5, 0x12345678), 0);
    const RecordedRequest r = writer.Requests().back();
    EXPECT_EQ(r.header.code, kCmdSetValue);
    EXPECT_EQ(r.header.params, (std::array<std::uint32_t, 5>{5, 0x12345678, 0, 0, 0}));
    EXPECT_EQ(writer.ValuesReceived().back(), std::make_pair(5u, 0x12345678u));

    // An error reply gives 111 from both commands, whatever the writer's stored values are.
    AnswerWith(RawReply(kReplyError));
    EXPECT_EQ(link.GetInfo(&a), 111);
    EXPECT_EQ(link.SetValue(1, 2), 111);
}

TEST_F(CCorvaUsbCommandsTest, SendTextRoundsPastTheTerminatingZero) {
    // The data length is the next multiple of 32 above the text length, so at least one zero
    // always follows the text: 31 characters fit in 32 bytes, but 32 characters need 64. The true
    // length goes in the first parameter.
    const std::pair<std::size_t, std::uint32_t> kCases[] = {{0, 32},  {1, 32},  {31, 32},
                                                            {32, 64}, {33, 64}, {65535, 65536}};
    Connect();
    for (const auto& [length, dataLength] : kCases) {
        const std::string text(length, 'k');
        EXPECT_GT(link.SendText(text), 0) << length;
        const RecordedRequest r = writer.Requests().back();
        EXPECT_EQ(r.header.code, kCmdSendText);
        EXPECT_EQ(r.header.dataLength, dataLength) << length;
        EXPECT_EQ(r.header.params[0], length);
        ASSERT_EQ(r.data.size(), dataLength);
        EXPECT_TRUE(
            std::all_of(r.data.begin(), r.data.begin() + length, [](auto c) { return c == 'k'; }));
        EXPECT_TRUE(
            std::all_of(r.data.begin() + length, r.data.end(), [](auto c) { return c == 0; }));
    }
    EXPECT_EQ(writer.TextsReceived().front(), "");

    // With its zero, a text of 65,536 characters would need more than the 65,536 data bytes that
    // the longest accepted text fills. It is refused with 0 before anything is sent, so the
    // request count stays put.
    const std::size_t before = writer.RequestCount();
    EXPECT_EQ(link.SendText(std::string(65536, 'k')), 0);
    EXPECT_EQ(writer.RequestCount(), before);

    AnswerWith(RawReply(0x4242)); // the reply code is not looked at
    EXPECT_GT(link.SendText("hello"), 0);
    // The override is lifted first so that the fault decides the outcome: silence gives 0, where a
    // reply with any code gave a positive result.
    writer.SetReplyOverride(nullptr);
    writer.SetReplyFault(kCmdSendText, ReplyFault::NoAnswer);
    EXPECT_EQ(link.SendText("hello"), 0);
}

TEST_F(CCorvaUsbCommandsTest, ReadMemoryCopiesWhatCame) {
    Connect();
    const std::vector<std::uint8_t> stored = Pattern(300);
    writer.PreloadMemory(0x2000, stored);
    std::vector<std::uint8_t> buffer(300);
    EXPECT_EQ(link.ReadMemory(0x2000, buffer.data(), 300), 0);
    EXPECT_EQ(buffer, stored);
    const RecordedRequest r = writer.Requests().back();
    EXPECT_EQ(r.header.code, kCmdReadMemory);
    EXPECT_EQ(r.header.params, (std::array<std::uint32_t, 5>{0x2000, 300, 0, 0, 0}));
}

// One reply to a request for 100 bytes at 0x2000. The copied field is how many bytes at the front
// of the buffer must come from the reply; the rest must stay untouched.
struct ReadCase {
    const char* what;
    std::uint32_t replyAddress;
    std::uint32_t lengthField; // the reply's data length field
    std::size_t dataSent;      // data bytes that actually come
    std::size_t copied;
    int result;
};

// The copy is bounded by the bytes asked for, the bytes that came and the length field, whichever
// is least: a length of 0xFFFFFFFF with 10 bytes sent copies 10, and 150 sent for 100 asked copies
// 100. Success needs the right address and exactly the length asked for. Data is copied even when
// the result is 111, so a caller must go by the result and not by a filled buffer.
TEST_F(CCorvaUsbCommandsTest, ReadMemoryRepliesThatFallShort) {
    const ReadCase kCases[] = {
        {"whole", 0x2000, 100, 100, 100, 0},
        {"fewer bytes, honest length", 0x2000, 40, 40, 40, 111},
        {"fewer bytes than the length says", 0x2000, 100, 40, 40, 111},
        {"length far beyond what came", 0x2000, 0xFFFFFFFF, 10, 10, 111},
        {"no data", 0x2000, 0, 0, 0, 111},
        {"more than asked", 0x2000, 150, 150, 100, 111},
        {"another address", 0x2004, 100, 100, 100, 111},
    };
    Connect();
    const std::vector<std::uint8_t> data = Pattern(150);
    for (const ReadCase& c : kCases) {
        std::vector<std::uint8_t> reply =
            RawReply(kCmdReadMemory, {c.replyAddress}, std::span(data).first(c.dataSent));
        // The length field is overwritten after the reply is built, which lets it disagree with
        // the data that follows.
        PutLe32(reply.data() + kDataLengthOffset, c.lengthField);
        AnswerWith(reply);
        // The 0xCC filling marks bytes that the read did not write, so a copy running past the
        // expected end is caught.
        std::vector<std::uint8_t> buffer(100, 0xCC);
        EXPECT_EQ(link.ReadMemory(0x2000, buffer.data(), 100), c.result) << c.what;
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + c.copied, data.begin())) << c.what;
        EXPECT_TRUE(std::all_of(buffer.begin() + c.copied, buffer.end(), [](auto b) {
            return b == 0xCC;
        })) << c.what;
    }
    AnswerWith(RawReply(kReplyError));
    std::vector<std::uint8_t> buffer(100, 0xCC);
    EXPECT_EQ(link.ReadMemory(0x2000, buffer.data(), 100), 111);
}

TEST_F(CCorvaUsbCommandsTest, WriteDataIsZeroFilledAndNeedsReply5) {
    Connect();
    // Erases both 65,536-byte stretches that the writes below fill.
    ASSERT_TRUE(link.Erase(0, 65536 * 2));
    const std::vector<std::uint8_t> bytes = Pattern(100);
    EXPECT_EQ(link.WriteData(bytes.data(), 0x100, 100), 0);
    const RecordedRequest r = writer.Requests().back();
    EXPECT_EQ(r.header.code, kCmdWriteData);
    // 100 bytes are padded with zeros to 128, the next multiple of 32, while the parameters keep
    // the true count of 100. A full 65,536 bytes is already a multiple and gets no padding.
    EXPECT_EQ(r.header.dataLength, 128u);
    EXPECT_EQ(r.header.params, (std::array<std::uint32_t, 5>{0x100, 100, 0, 0, 0}));
    EXPECT_TRUE(std::all_of(r.data.begin() + 100, r.data.end(), [](auto b) { return b == 0; }));
    EXPECT_EQ(writer.ReadMemory(0x100, 100), bytes);

    const std::vector<std::uint8_t> full = Pattern(65536);
    EXPECT_EQ(link.WriteData(full.data(), 65536, 65536), 0);
    EXPECT_EQ(writer.Requests().back().header.dataLength, 65536u);
    EXPECT_EQ(link.WriteData(full.data(), 0, 65537), 111); // too long: not sent
    // The last recorded request still carries the count of the earlier write, which proves that
    // the 65,537-byte one never went out.
    EXPECT_EQ(writer.Requests().back().header.params[1], 65536u);

    // A reply that repeats the command's own code is a failure here, unlike in CheckCanProgram,
    // where it is the one reply that means yes.
    AnswerWith(RawReply(kCmdWriteData));
    EXPECT_EQ(link.WriteData(bytes.data(), 0x100, 100), 111);
}

struct CanProgramCase {
    std::uint16_t code;
    std::uint32_t p0, p1;
    bool result;
    const char* message; // nullptr: none
};

// Only a reply with the command's own code allows programming. A message needs an error reply
// whose first parameter is 3, and then the low two bits of the second choose it: 1 for an open
// file, 2 for real-time, 3 for both. So 6, which is 4 + 2, reads as real-time alone, while 0 and 4
// refuse without a message.
TEST_F(CCorvaUsbCommandsTest, CheckCanProgramTellsWhyNot) {
    const CanProgramCase kCases[] = {
        {kCmdCheckCanProgram, 0, 0, true, nullptr},
        {kReplyError, 3, 1, false, "Cannot Program, File open"},
        {kReplyError, 3, 2, false, "Cannot Program, Real-Time Active"},
        {kReplyError, 3, 3, false, "Cannot Program, File open and Real-Time Active"},
        {kReplyError, 3, 6, false, "Cannot Program, Real-Time Active"},
        {kReplyError, 3, 0, false, nullptr},
        {kReplyError, 3, 4, false, nullptr},
        {kReplyError, 2, 1, false, nullptr},
        {kReplyAccepted, 3, 1, false, nullptr},
    };
    Connect();
    for (const CanProgramCase& c : kCases) {
        AnswerWith(RawReply(c.code, {c.p0, c.p1}));
        RecordingNotifier notifier;
        EXPECT_EQ(link.CheckCanProgram(9, &notifier), c.result) << c.code << "/" << c.p1;
        if (c.message) {
            ASSERT_EQ(notifier.messages.size(), 1u);
            EXPECT_EQ(notifier.messages[0], c.message);
        } else {
            EXPECT_TRUE(notifier.messages.empty());
        }
        EXPECT_EQ(link.CheckCanProgram(9), c.result); // no one to tell
    }
    writer.SetReplyOverride(nullptr);
    EXPECT_EQ(writer.Requests().back().header.params[0], 9u);

    // Here the simulated writer makes the refusal itself, so its own reply has to lead to the same
    // message as the hand-made one.
    writer.SetProgramStatus(false, 1);
    RecordingNotifier notifier;
    EXPECT_FALSE(link.CheckCanProgram(1, &notifier));
    EXPECT_EQ(notifier.messages, std::vector<std::string>{"Cannot Program, File open"});
    writer.SetReplyFault(kCmdCheckCanProgram, ReplyFault::NoAnswer);
    EXPECT_FALSE(link.CheckCanProgram(1, &notifier));
    // The count is still 1 from the refusal before, so silence refuses without adding a message.
    EXPECT_EQ(notifier.messages.size(), 1u);
}

// Three full blocks make 196,608 bytes and leave 3,392 for the last. Each block repeats the type
// and the total length and carries its own offset, so the offsets must run on without a gap.
TEST_F(CCorvaUsbCommandsTest, ProgramImageOf200000BytesInFourBlocks) {
    Connect(); // type 16
    const std::vector<std::uint8_t> image = Pattern(200000);
    EXPECT_EQ(link.ProgramImage(image.data(), 200000, 16), 0);
    const auto requests = writer.Requests();
    const std::uint32_t kSizes[] = {65536, 65536, 65536, 3392};
    const std::uint32_t kOffsets[] = {0, 65536, 131072, 196608};
    ASSERT_EQ(requests.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const PacketHeader& h = requests[i].header;
        EXPECT_EQ(h.code, kCmdProgramImage);
        EXPECT_EQ(h.dataLength, kSizes[i]);
        EXPECT_EQ(h.params,
                  (std::array<std::uint32_t, 5>{16, 0, 200000, kOffsets[i], kWriteGuard}));
        EXPECT_EQ(requests[i].size, 32 + kSizes[i]);
    }
    EXPECT_EQ(writer.ProgramImageReceived(), image);
}

// A type other than the connected writer's gives 11, while an empty image counts as done and gives
// 0. Neither reaches the writer.
TEST_F(CCorvaUsbCommandsTest, ProgramImageForAnotherTypeSendsNothing) {
    Connect();
    const std::vector<std::uint8_t> image = Pattern(10);
    EXPECT_EQ(link.ProgramImage(image.data(), 10, 17), 11);
    EXPECT_EQ(link.ProgramImage(image.data(), 0, 16), 0);
    EXPECT_EQ(writer.RequestCount(), 0u);
}

// The first three fields are what the writer reports; stored is the type the link then keeps, and
// sent is the type it puts in an image request.
struct ProgramTypeCase {
    std::uint32_t type, variant, flag;
    std::uint32_t stored, sent;
};

// The sent type does not follow from the stored one alone: stored type 4 is sent as 3 for variant
// 81 but as 4 for variant 90, and stored type 5 is sent as 3 when refined from type 3 but as 5
// when the writer reported 5. The link therefore has to remember more than WriterType returns.
TEST_F(CCorvaUsbCommandsTest, RefinedWritersTakeImagesAsType3) {
    const ProgramTypeCase kCases[] = {
        {3, 97, 1, 5, 3}, {3, 81, 1, 4, 3}, {3, 99, 1, 3, 3},    {4, 81, 1, 4, 3},
        {5, 97, 0, 5, 5}, {4, 90, 1, 4, 4}, {16, 97, 1, 16, 16},
    };
    const std::vector<std::uint8_t> image = Pattern(64);
    for (const ProgramTypeCase& c : kCases) {
        writer.SetIdentity({c.type, c.variant, c.flag, 0});
        link.Close();
        Connect();
        ASSERT_EQ(link.WriterType(), c.stored);
        EXPECT_EQ(link.ProgramImage(image.data(), 64, c.stored), 0);
        EXPECT_EQ(writer.Requests().back().header.params[0], c.sent)
            << c.type << "/" << c.variant << "/" << c.flag;
    }
}

struct BlockReplyCase {
    const char* what;
    std::vector<std::uint8_t> reply; // empty: no answer
    int result;
};

// Replies that must end a block transfer, shared by the image and checked-write tests. A writer's
// error code is passed on as the result, so 0x33 comes back unchanged. A code of 0 would read as
// success and 0x80000000 is one more than a 32-bit int can hold, so both become 111. Silence has
// its own result, 101.
std::vector<BlockReplyCase> BlockReplyCases() {
    return {
        {"no answer", {}, 101},
        {"writer error", RawReply(kReplyError, {0x33}), 0x33},
        {"writer error without a code", RawReply(kReplyError, {0}), 111},
        {"writer error beyond int", RawReply(kReplyError, {0x80000000}), 111},
        {"the command's own code", RawReply(kCmdProgramImage), 111},
        {"another code", RawReply(0x1234), 111},
    };
}

TEST_F(CCorvaUsbCommandsTest, ProgramImageBlockFailures) {
    Connect();
    const std::vector<std::uint8_t> image = Pattern(100000);
    for (const BlockReplyCase& c : BlockReplyCases()) {
        // Starting from an empty list makes the count of two below cover this round's blocks
        // alone.
        writer.ClearRequests();
        // The first block is taken, the second answered badly.
        const std::vector<std::uint8_t> bad = c.reply;
        writer.SetReplyOverride(
            [bad](const RecordedRequest&,
                  std::size_t index) -> std::optional<std::vector<std::uint8_t>> {
                // The override answers the first block even in the silent case, so the fault,
                // though set for the command as a whole, meets only the second.
                if (index == 0)
                    return RawReply(kReplyAccepted);
                if (bad.empty())
                    return std::nullopt; // left to the fault below
                return bad;
            });
        if (c.reply.empty())
            writer.SetReplyFault(kCmdProgramImage, ReplyFault::NoAnswer);
        EXPECT_EQ(link.ProgramImage(image.data(), 100000, 16), c.result) << c.what;
        EXPECT_EQ(writer.RequestCount(), 2u) << c.what; // stops at the failed block
        writer.ClearFaults();
        Reopen();
        // A new connection knows nothing of the writer until it answers the identify again.
        ASSERT_EQ(link.Identify(), 0);
    }
}

// At address 0 the stream is an 8-byte lead-in, the 100,000 data bytes and a fill up to 131,072,
// which is 31,064 bytes of 0xFF. Offsets count from the lead-in, so data starts at 8 and the
// second data block at 8 + 65,536 = 65,544. The checksum goes out just before the last block, so
// the link must work it out over bytes it has not sent yet.
TEST_F(CCorvaUsbCommandsTest, WriteCheckedOnType16AtAddress0) {
    Connect(); // type 16, maximum block size 65,536
    const std::vector<std::uint8_t> data = Pattern(100000);
    EXPECT_EQ(link.WriteChecked(data.data(), 100000, 0), 0);

    struct Expected {
        std::uint16_t code;
        std::uint32_t length, offset;
    };
    const Expected kTraffic[] = {
        {kCmdWriteChecked, 8, 0},          {kCmdWriteChecked, 65536, 8},
        {kCmdWriteChecked, 34464, 65544},  {kCmdChecksum, 0, 0},
        {kCmdWriteChecked, 31064, 100008},
    };
    const auto requests = writer.Requests();
    ASSERT_EQ(requests.size(), std::size(kTraffic));
    RunningCrc crc;
    std::uint32_t checksum = 0;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const PacketHeader& h = requests[i].header;
        SCOPED_TRACE(testing::Message() << "request " << i);
        EXPECT_EQ(h.code, kTraffic[i].code);
        EXPECT_EQ(h.dataLength, kTraffic[i].length);
        EXPECT_EQ(h.sequence, i + 1); // the identify reply was the first
        if (h.code == kCmdChecksum) {
            checksum = h.params[0];
            EXPECT_EQ(h.params[1] | h.params[2] | h.params[3] | h.params[4], 0u);
            continue;
        }
        // The third parameter is the rounded total of 131,072, not the caller's 100,000, and is
        // the same in every block.
        EXPECT_EQ(h.params,
                  (std::array<std::uint32_t, 5>{16, 0, 131072, kTraffic[i].offset, kWriteGuard}));
        // Sums the blocks in the order sent, leaving out the checksum request, to get a value
        // independent of the link's own.
        crc.Update(requests[i].data);
    }
    const std::vector<std::uint8_t> leadIn = {8, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(requests[0].data, leadIn);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 65536, requests[1].data.begin()));
    EXPECT_TRUE(std::equal(data.begin() + 65536, data.end(), requests[2].data.begin()));
    EXPECT_TRUE(std::all_of(requests[4].data.begin(), requests[4].data.end(),
                            [](auto b) { return b == 0xFF; }));
    // The checksum covers the lead-in, the data and the fill, although it goes first.
    EXPECT_EQ(checksum, crc.Value());
    EXPECT_EQ(writer.CheckedWriteCrc(), checksum);
}

TEST_F(CCorvaUsbCommandsTest, WriteCheckedOnOtherTypes) {
    struct Case {
        std::uint32_t type, count, address;
        std::vector<std::uint32_t> blocks; // data lengths of the blocks, in order
        std::size_t checksumBefore;        // index of the block the checksum precedes
    };
    // Each row adds up to what is sent. Type 2 takes 16,384 bytes first and 8,192 at a time after
    // that, leaving 7,232 of 40,000. Type 16 rounds up to 131,072, so 10 bytes bring 131,062 of
    // fill, itself cut into 65,536 and 65,526. In each row the checksum comes right before the
    // last block, which for a single block means before any data.
    const Case kCases[] = {
        {2, 40000, 0x10000, {16384, 8192, 8192, 7232}, 3}, // first block 16,384
        {7, 16384, 0x10000, {16384}, 0},
        {18, 70000, 0x10000, {65536, 4464}, 1},   // no rounding, no lead-in
        {16, 131072, 0x20000, {65536, 65536}, 1}, // no lead-in away from 0
        {16, 10, 0x20000, {10, 65536, 65526}, 2}, // fill to the next sector
    };
    const std::vector<std::uint8_t> data = Pattern(131072);
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.count << " bytes");
        writer.SetIdentity({c.type, 0, 0, 0});
        link.Close();
        Connect();
        EXPECT_EQ(link.WriteChecked(data.data(), c.count, c.address), 0);
        std::vector<std::uint32_t> blocks;
        // No row has this many blocks, so a checksum that never comes fails the comparison below.
        std::size_t checksumAt = 99;
        for (const RecordedRequest& r : writer.Requests()) {
            if (r.header.code == kCmdChecksum)
                checksumAt = blocks.size();
            else
                blocks.push_back(r.header.dataLength);
        }
        EXPECT_EQ(blocks, c.blocks);
        EXPECT_EQ(checksumAt, c.checksumBefore);
        EXPECT_EQ(writer.ChecksumsReceived().back(), writer.CheckedWriteCrc());
        // Compares just the caller's bytes; the fill behind them is covered by the checksum
        // comparison above.
        EXPECT_EQ(writer.ReadMemory(c.address, c.count),
                  std::vector<std::uint8_t>(data.begin(), data.begin() + c.count));
    }
}

TEST_F(CCorvaUsbCommandsTest, WriteCheckedNeverReadsPastTheCallersBytes) {
    writer.SetIdentity({2, 0, 0, 0});
    Connect();
    const std::vector<std::uint8_t> data = Pattern(100); // less than the first block of 16,384
    // The vector holds exactly 100 bytes, so sending a full first block would read beyond it. One
    // block of 100 bytes must go out instead.
    EXPECT_EQ(link.WriteChecked(data.data(), 100, 0x10000), 0);
    const auto blocks = writer.RequestsWithCode(kCmdWriteChecked);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].data, data);
}

TEST_F(CCorvaUsbCommandsTest, WriteCheckedBlockFailures) {
    Connect();
    const std::vector<std::uint8_t> data = Pattern(100000);
    for (const BlockReplyCase& c : BlockReplyCases()) {
        writer.ClearRequests();
        // The lead-in is taken; the first data block is answered badly.
        const std::vector<std::uint8_t> bad = c.reply;
        writer.SetReplyOverride([bad](const RecordedRequest& r,
                                      std::size_t) -> std::optional<std::vector<std::uint8_t>> {
            // Offset 0 belongs to the lead-in alone, since data starts at 8, so it picks out the
            // one request to accept.
            if (r.header.params[3] == 0)
                return RawReply(kReplyAccepted);
            if (bad.empty())
                return std::nullopt; // left to the fault below
            return bad;
        });
        if (c.reply.empty())
            writer.SetReplyFault(kCmdWriteChecked, ReplyFault::NoAnswer);
        EXPECT_EQ(link.WriteChecked(data.data(), 100000, 0), c.result) << c.what;
        // The lead-in and the refused block are all that may be sent: neither the checksum nor the
        // fill follows a failure.
        EXPECT_EQ(writer.RequestCount(), 2u) << c.what;
        writer.ClearFaults();
        Reopen();
    }
}

// A checksum sent between two commands must not upset the reply that the next one waits for. The
// three requests are the erase, the checksum, which is a bare 32-byte header with its value in the
// first parameter, and the block, which must still succeed.
TEST_F(CCorvaUsbCommandsTest, SendChecksumLeavesThePendingRequestAlone) {
    Connect();
    ASSERT_TRUE(link.Erase(0x40000, 64));
    const std::vector<std::uint8_t> bytes = Pattern(64);
    link.SendChecksum(0xCAFEF00D);
    EXPECT_TRUE(link.WriteBlock(bytes.data(), 0x40000, 64));
    const auto requests = writer.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].header.code, kCmdChecksum);
    EXPECT_EQ(requests[1].header.params, (std::array<std::uint32_t, 5>{0xCAFEF00D, 0, 0, 0, 0}));
    EXPECT_EQ(requests[1].size, 32u);
    EXPECT_EQ(writer.ChecksumsReceived(), std::vector<std::uint32_t>{0xCAFEF00D});
}

} // namespace
} // namespace glintwell
