// Replies are untrusted: whatever comes back, the link reads nothing outside its buffers
// (the sanitizer build checks that) and every failure comes back as its result.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "LinkFixture.h"

namespace glintwell {
namespace {

using test::LinkFixture;
using test::RawReply;

// Starts each test with an identified type 16 writer and its first 0x100000 bytes erased, which
// covers the addresses written below, including 100,000 bytes from 0x80000.
class HostileReplyTest : public LinkFixture {
protected:
    void SetUp() override {
        Connect();
        ASSERT_TRUE(link.Erase(0, 0x100000));
    }

    // Longer than one 65,536-byte block, so sending it whole takes more than one request.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(100000, 0x5A);
    // The 0xCC fill is a marker: a byte that still holds it was not touched by a read.
    std::vector<std::uint8_t> readBuffer = std::vector<std::uint8_t>(65536, 0xCC);
};

// One command, and whether its result says "failed" for a reply that is no answer at all.
struct Command {
    const char* name;
    std::uint16_t code;
    std::function<bool(CCorvaUsb&, HostileReplyTest&)> failedExchangeReported;
};

// Builds a bare 32-byte reply whose length field is set independently of the data, so a test can
// claim more or less than it then appends.
std::vector<std::uint8_t> Header(std::uint16_t code, std::uint32_t lengthField) {
    std::vector<std::uint8_t> reply = RawReply(code);
    PutLe32(reply.data() + kDataLengthOffset, lengthField);
    return reply;
}

// Transfers shorter than the 32-byte header, or longer than one read, must fail in each command's
// own way: 111, 101, 0 or false.
TEST_F(HostileReplyTest, RepliesThatAreNoPacketAreFailedExchanges) {
    std::vector<std::uint8_t> twelve = RawReply(kCmdErase);
    twelve.resize(12);
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> kReplies = {
        {"empty", {}},
        {"one byte", {0x01}},
        {"12 bytes", twelve},
        {"31 bytes", std::vector<std::uint8_t>(31, 0x05)},
        {"longer than a read", std::vector<std::uint8_t>(kReadRequestSize + 1, 0x05)},
    };
    std::uint32_t flag = 9, detail = 9, info = 9;
    std::uint8_t block[64] = {};
    for (const auto& [what, reply] : kReplies) {
        SCOPED_TRACE(what);
        AnswerWith(reply);
        const std::uint32_t sequence = link.SequenceNumber();
        const std::uint32_t typeBefore = link.WriterType();
        EXPECT_EQ(link.Identify(), 111);
        EXPECT_EQ(link.WriterType(), typeBefore);
        EXPECT_EQ(link.QueryAddress(3, &flag), 0u);
        EXPECT_EQ(flag, 0u);
        EXPECT_FALSE(link.Erase(0, 1, &detail));
        // Erase leaves the detail alone when no readable reply came, whereas QueryAddress clears
        // its flag to 0.
        EXPECT_EQ(detail, 9u);
        EXPECT_FALSE(link.WriteBlock(block, 0, 64));
        EXPECT_EQ(link.GetInfo(&info), 111);
        EXPECT_EQ(info, 9u);
        EXPECT_EQ(link.SetValue(1, 2), 111);
        // SendText reports a failed exchange as 0, the value that means success for Identify,
        // GetInfo and SetValue.
        EXPECT_EQ(link.SendText("text"), 0);
        EXPECT_EQ(link.ReadMemory(0, readBuffer.data(), 100), 111);
        EXPECT_EQ(readBuffer[0], 0xCC);
        EXPECT_EQ(link.WriteData(block, 0, 64), 111);
        EXPECT_FALSE(link.CheckCanProgram(1));
        EXPECT_EQ(link.ProgramImage(bytes.data(), 100000, 16), 101);
        EXPECT_EQ(link.WriteChecked(bytes.data(), 100000, 0x80000), 101);
        // A transfer that came counts as a reply, even one too short to read.
        const bool arrived = !reply.empty() && reply.size() <= kReadRequestSize;
        // Twelve commands ran above and each took exactly one reply, so ProgramImage and
        // WriteChecked gave up at their first bad answer instead of sending the rest. Empty and
        // oversized transfers do not count.
        EXPECT_EQ(link.SequenceNumber() - sequence, arrived ? 12u : 0u);
    }
}

TEST_F(HostileReplyTest, ReceiveNeverClaimsMoreThanArrived) {
    struct Case {
        std::uint32_t lengthField;
        std::size_t dataArrived;
        int result;
    };
    // The result is 32 plus the smaller of the claimed and the arrived length: 100 claimed with 10
    // arrived gives 42, and so does 10 claimed with 100 arrived. Adding 32 to 0xFFFFFFE0 would
    // wrap to 0 in 32 bits, so the claim must be limited before it is added to the header size.
    const Case kCases[] = {
        {0, 0, 32},
        {100, 100, 132},
        {100, 10, 42},
        {100, 0, 32},
        {65536, 65536, 65568},
        {0xFFFFFFFF, 0, 32},
        {0xFFFFFFE0, 5, 37},
        {0x7FFFFFFF, 65536, 65568},
        {10, 100, 42},
    };
    for (const Case& c : kCases) {
        std::vector<std::uint8_t> reply = Header(kCmdErase, c.lengthField);
        reply.resize(32 + c.dataArrived, 0x77);
        AnswerWith(reply);
        // The simulated writer answers requests, so a packet has to go out before there is
        // anything to receive.
        link.SendPacket();
        EXPECT_EQ(link.ReceivePacket(), c.result) << c.lengthField << "/" << c.dataArrived;
    }
}

TEST_F(HostileReplyTest, LyingLengthFieldsOnlyMatterForData) {
    // Only the code and the named parameters are read; a length field that says more than
    // came changes nothing for commands that take no data back.
    AnswerWith(Header(kCmdErase, 0xFFFFFFFF));
    EXPECT_TRUE(link.Erase(0, 1));
    std::vector<std::uint8_t> reply = Header(kCmdReadMemory, 65536);
    reply.resize(32 + 3, 0x42);
    AnswerWith(reply);
    // Three of 65,536 bytes arrive. The read fails, but those three are already in the caller's
    // buffer, so a failed read does not leave it unchanged.
    EXPECT_EQ(link.ReadMemory(0, readBuffer.data(), 65536), 111);
    EXPECT_EQ(readBuffer[2], 0x42);
    EXPECT_EQ(readBuffer[3], 0xCC);
}

TEST_F(HostileReplyTest, EveryReplyCode) {
    std::vector<std::uint16_t> codes;
    for (std::uint32_t c = 0; c < 0x200; ++c)
        codes.push_back(static_cast<std::uint16_t>(c));
    // The direct neighbours of the expected codes catch a comparison that is off by one. Codes may
    // occur twice in the list, which does no harm.
    for (std::uint16_t c : {kCmdErase, kCmdWriteBlock, kCmdQueryAddress, kCmdGetInfo})
        for (int d = -1; d <= 1; ++d)
            codes.push_back(static_cast<std::uint16_t>(c + d));
    codes.push_back(0x7FFF);
    codes.push_back(0x8000);
    codes.push_back(0xFFFF);

    std::uint8_t block[64] = {};
    for (std::uint16_t code : codes) {
        SCOPED_TRACE(testing::Message() << "reply code " << code);
        writer.ClearRequests();
        // Parameter 0 = 7 and parameter 1 = 1 make the would-be answers recognisable.
        AnswerWith(RawReply(code, {7, 1, 0, 0, 0}));

        const std::uint32_t typeBefore = link.WriterType();
        EXPECT_EQ(link.Identify(), 0);
        // A reply with another code leaves WriterType() at its previous value, even though
        // Identified() turns false.
        EXPECT_EQ(link.WriterType(), code == kCmdIdentify ? 7u : typeBefore);

        std::uint32_t flag = 9;
        EXPECT_EQ(link.QueryAddress(3, &flag), code == kCmdQueryAddress ? 7u : 0u);
        EXPECT_EQ(flag, code == kCmdQueryAddress ? 1u : 0u);
        EXPECT_EQ(link.Erase(0, 1), code == kCmdErase);
        EXPECT_EQ(link.WriteBlock(block, 0, 64), code == kReplyAccepted);
        EXPECT_EQ(link.GetInfo(), code == kCmdGetInfo ? 0 : 111);
        EXPECT_EQ(link.SetValue(1, 2), code == kCmdSetValue ? 0 : 111);
        // SendText does not look at the reply code: any readable reply counts as success.
        EXPECT_GT(link.SendText("text"), 0);
        // The reply carries no data, so a length of 0 leaves the code as the deciding factor. A
        // longer read would fail even with the right code.
        EXPECT_EQ(link.ReadMemory(7, readBuffer.data(), 0), code == kCmdReadMemory ? 0 : 111);
        EXPECT_EQ(link.WriteData(block, 0, 64), code == kReplyAccepted ? 0 : 111);
        EXPECT_EQ(link.CheckCanProgram(1), code == kCmdCheckCanProgram);
        // For kReplyError the result is the writer's own parameter 0, here 7. Other unexpected
        // codes give the general 111.
        const int blockResult = code == kReplyAccepted ? 0 : code == kReplyError ? 7 : 111;
        // The current type is passed instead of a fixed 16 because an identify reply in this loop
        // changes it to 7.
        EXPECT_EQ(link.ProgramImage(bytes.data(), 100, link.WriterType()), blockResult);
        EXPECT_EQ(link.WriteChecked(bytes.data(), 100, 0x80000), blockResult);
    }
}

// NoAnswer has to stay last: it leaves the link out of step, and without a reopen any fault after
// it would be tried on a link that no longer sends.
TEST_F(HostileReplyTest, GarbledAndMissingRepliesFromTheWriter) {
    for (ReplyFault fault :
         {ReplyFault::Garbled, ReplyFault::Short, ReplyFault::Empty, ReplyFault::NoAnswer}) {
        SCOPED_TRACE(static_cast<int>(fault));
        writer.SetReplyFault(kCmdErase, fault);
        writer.SetReplyFault(kCmdWriteBlock, fault);
        writer.SetReplyFault(kCmdQueryAddress, fault);
        writer.SetReplyFault(kCmdReadMemory, fault);
        std::uint32_t flag = 9;
        EXPECT_EQ(link.QueryAddress(3, &flag), 0u);
        EXPECT_EQ(flag, 0u);
        EXPECT_FALSE(link.Erase(0, 1));
        EXPECT_FALSE(link.WriteBlock(bytes.data(), 0, 64));
        EXPECT_EQ(link.ReadMemory(0, readBuffer.data(), 65536), 111);
        EXPECT_EQ(readBuffer[0], 0xCC);
    }
}

} // namespace
} // namespace glintwell
