#include <gtest/gtest.h>

#include <numeric>

#include "LinkFixture.h"
#include "SplashImage.h"
#include "SplashReadBack.h"

namespace glintwell {
namespace {

using test::LinkFixture;

std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t first) {
    std::vector<std::uint8_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

class SimulatedWriterTest : public LinkFixture {};

TEST_F(SimulatedWriterTest, FlashTakesWritesOnlyWhereErasedSinceTheLastWrite) {
    Connect();
    const std::vector<std::uint8_t> a = Bytes(64, 1), b = Bytes(64, 100);
    EXPECT_FALSE(link.WriteBlock(a.data(), 0x20000, 64)); // never erased
    EXPECT_EQ(writer.ReadMemory(0x20000, 64), std::vector<std::uint8_t>(64, 0xFF));

    ASSERT_TRUE(link.Erase(0x20000, 64));
    EXPECT_TRUE(link.WriteBlock(a.data(), 0x20000, 64));
    EXPECT_FALSE(link.WriteBlock(b.data(), 0x20000, 64));      // written since the erase
    EXPECT_FALSE(link.WriteBlock(b.data(), 0x20000 + 32, 64)); // half of it was
    EXPECT_EQ(link.WriteData(b.data(), 0x20000, 64), 111);
    EXPECT_EQ(writer.ReadMemory(0x20000, 64), a);
    EXPECT_TRUE(link.WriteBlock(b.data(), 0x20000 + 64, 64)); // erased, not yet written

    ASSERT_TRUE(link.Erase(0x20000, 64));
    EXPECT_EQ(writer.ReadMemory(0x20000, 128), std::vector<std::uint8_t>(128, 0xFF));
    EXPECT_TRUE(link.WriteBlock(b.data(), 0x20000, 64));
    EXPECT_EQ(writer.ReadMemory(0x20000, 64), b);
}

TEST_F(SimulatedWriterTest, EraseSetsTheRoundedRangeTo0xFF) {
    Connect();
    writer.PreloadMemory(0, std::vector<std::uint8_t>(300000, 0x00));
    ASSERT_TRUE(link.Erase(0, 200000)); // 262,144 bytes
    const std::vector<std::uint8_t> memory = writer.ReadMemory(0, 300000);
    EXPECT_TRUE(
        std::all_of(memory.begin(), memory.begin() + 262144, [](auto b) { return b == 0xFF; }));
    EXPECT_TRUE(std::all_of(memory.begin() + 262144, memory.end(), [](auto b) { return b == 0; }));
}

TEST_F(SimulatedWriterTest, MemoryBeyondTheFlashIsRefused) {
    Connect();
    EXPECT_FALSE(link.Erase(0xFFFE0000, 0x20000));
    EXPECT_FALSE(link.Erase(0x04000000, 1));
    EXPECT_TRUE(link.Erase(0x04000000 - 0x20000, 0x20000));
    EXPECT_EQ(writer.ReadMemory(0xFFFFFFF0, 32), std::vector<std::uint8_t>(32, 0xFF));
}

TEST_F(SimulatedWriterTest, RecordsEveryRequest) {
    Connect();
    ASSERT_TRUE(link.Erase(0x1000, 10));
    const std::vector<std::uint8_t> block = Bytes(10, 7);
    ASSERT_TRUE(link.WriteBlock(block.data(), 0x1000, 10));
    const auto requests = writer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header.code, kCmdErase);
    EXPECT_EQ(requests[0].size, 32u);
    EXPECT_TRUE(requests[0].data.empty());
    EXPECT_EQ(requests[1].header.code, kCmdWriteBlock);
    EXPECT_EQ(requests[1].header.sequence, 2u);
    EXPECT_EQ(requests[1].size, 64u);
    EXPECT_EQ(std::vector<std::uint8_t>(requests[1].data.begin(), requests[1].data.begin() + 10),
              block);
    EXPECT_EQ(writer.RequestsWithCode(kCmdWriteBlock).size(), 1u);
}

TEST_F(SimulatedWriterTest, BlockWriteFailsAtTheBlockAsked) {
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
    EXPECT_EQ(written, 2u);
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
    EXPECT_EQ(link.Identify(), 0);
    EXPECT_FALSE(link.Identified());
    writer.SetReplyFault(kCmdIdentify, ReplyFault::NoAnswer);
    EXPECT_EQ(link.Identify(), 111);
    writer.ClearFaults();
    Reopen(); // out of step after the reply that did not come
    writer.SetIdentity({22, 5, 0, 9});
    std::uint32_t extra = 0;
    EXPECT_EQ(link.Identify(nullptr, nullptr, nullptr, &extra), 0);
    EXPECT_EQ(link.WriterType(), 22u);
    EXPECT_EQ(extra, 9u);

    std::uint32_t flag = 0;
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
    EXPECT_FALSE(writer.Open());
    EXPECT_EQ(writer.Read(buffer), kTransferFailed); // nothing asked, nothing to answer
    writer.Close();
    EXPECT_EQ(writer.RequestCount(), 0u);
}

TEST_F(SimulatedWriterTest, ShowsTheSplashImageItWasGiven) {
    std::vector<std::uint8_t> raster(kRasterBytes);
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
        const std::uint32_t m = link.MaxBlockSize();
        for (std::uint32_t at = 0; at < image.size(); at += m) {
            const std::uint32_t n = std::min<std::uint32_t>(m, image.size() - at);
            ASSERT_TRUE(link.WriteBlock(image.data() + at, address + at, n));
        }
        const auto shown = ReadBackSplash(writer, address);
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->pixelFormat, format);
        ASSERT_EQ(shown->raster.size(), kRasterBytes);
        // What the writer shows keeps the top bits of every channel.
        const unsigned keep[3] = {format == 3 ? 0xFCu : 0xF8u, 0xFCu, format == 3 ? 0xFCu : 0xF8u};
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < raster.size(); ++i)
            mismatches += (shown->raster[i] & keep[i % 3]) != (raster[i] & keep[i % 3]);
        EXPECT_EQ(mismatches, 0u);
    }
    EXPECT_FALSE(ReadBackSplash(writer, 0x00100000).has_value());
}

} // namespace
} // namespace glintwell
