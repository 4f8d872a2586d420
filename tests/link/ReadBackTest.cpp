// Reading a written picture back: pieces of at most 65,536 bytes, and the first address
// that the writer holds differently.
#include <gtest/gtest.h>

#include "LinkFixture.h"
#include "ReadBack.h"

namespace glintwell {
namespace {

constexpr std::uint32_t kAddress = 0x00E80000;
// 17 full pieces make 1,114,112 bytes, which leaves 38,016 for the last one.
constexpr std::uint32_t kLength = 1152128; // a code-3 splash image: 18 pieces, the last short

// Holds a test picture and a connected type 16 writer. Write() must run before a read-back can
// find the picture there.
class ReadBackTest : public test::LinkFixture {
protected:
    void SetUp() override {
        Connect();
        // i * 31 alone repeats every 256 bytes and would make the full pieces identical. The
        // slowly growing second term makes neighbouring pieces differ, so data read from the wrong
        // piece is noticed.
        for (std::uint32_t i = 0; i < kLength; ++i)
            image[i] = static_cast<std::uint8_t>(i * 31 + i / 4099);
    }

    void Write() {
        ASSERT_TRUE(link.Erase(kAddress, kLength));
        // Blocks of 65,536 are accepted only because Connect() identified the writer; before that
        // the limit is 8,192.
        for (std::uint32_t sent = 0; sent < kLength; sent += 65536)
            ASSERT_TRUE(link.WriteBlock(image.data() + sent, kAddress + sent,
                                        std::min<std::uint32_t>(65536, kLength - sent)));
        // Leaves only the read requests to be counted afterwards.
        writer.ClearRequests();
    }

    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(kLength);
};

TEST_F(ReadBackTest, WhatWasWrittenReadsBackTheSame) {
    Write();
    const ReadBackResult result = ReadBackAndCompare(link, kAddress, image);
    EXPECT_EQ(result.kind, ReadBackResult::Kind::Same);
    EXPECT_EQ(ReadBackMessage(result), "");
    const auto reads = writer.RequestsWithCode(kCmdReadMemory);
    ASSERT_EQ(reads.size(), 18u);
    for (std::size_t i = 0; i < reads.size(); ++i) {
        EXPECT_EQ(reads[i].header.params[0], kAddress + i * 65536);
        EXPECT_EQ(reads[i].header.params[1], i < 17 ? 65536u : kLength - 17 * 65536);
    }
}

TEST_F(ReadBackTest, OneWrongByteInFlashIsNamedByItsAddress) {
    // The first byte, one inside the fourth piece and the very last byte. The addresses rise, so
    // damage left over from an earlier pass would be reported first and fail the test.
    for (const std::uint32_t wrong : {kAddress, kAddress + 200000, kAddress + kLength - 1}) {
        writer.CorruptFlashAt(wrong);
        Write();
        const ReadBackResult result = ReadBackAndCompare(link, kAddress, image);
        EXPECT_EQ(result.kind, ReadBackResult::Kind::Differs);
        EXPECT_EQ(result.address, wrong);
        // It stops at the piece with the difference.
        EXPECT_EQ(writer.RequestsWithCode(kCmdReadMemory).size(), (wrong - kAddress) / 65536 + 1);
    }
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "The writer does not hold the picture as it was sent: the first difference is "
                  "at address 0x%08X.",
                  kAddress + kLength - 1);
    EXPECT_EQ(ReadBackMessage({ReadBackResult::Kind::Differs, kAddress + kLength - 1}), expected);
}

TEST_F(ReadBackTest, AReadThatFailsIsNamedByItsAddress) {
    Write();
    writer.SetReplyOverride(
        [](const RecordedRequest& r, std::size_t) -> std::optional<std::vector<std::uint8_t>> {
            // Only the third piece is answered with 100 bytes instead of 65,536. The others return
            // nullopt and get the writer's own answer, so the first two compare equal.
            if (r.header.params[0] == kAddress + 2 * 65536) // a short answer
                return test::RawReply(kCmdReadMemory, {r.header.params[0]},
                                      std::vector<std::uint8_t>(100));
            return std::nullopt;
        });
    const ReadBackResult result = ReadBackAndCompare(link, kAddress, image);
    EXPECT_EQ(result.kind, ReadBackResult::Kind::ReadFailed);
    // The address named is the start of the failed piece, not the point where its data ran out.
    EXPECT_EQ(result.address, kAddress + 2 * 65536);
    EXPECT_EQ(ReadBackMessage(result),
              "Unable to read the picture back from the writer at address 0x00EA0000.");
}

} // namespace
} // namespace glintwell
