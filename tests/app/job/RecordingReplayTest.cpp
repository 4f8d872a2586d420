// Recordings of the writer's exchange: every recorded job plays back to the code that made
// it without a difference, a request that changes shows up naming its transfer, and the
// recordings kept in tests/recordings still match what the code sends today.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "RecordedJobCases.h"
#include "TestFiles.h"
#include "WireRecording.h"

namespace glintwell::test {
namespace {

WireRecording Parsed(const std::string& text) {
    std::string problem;
    std::optional<WireRecording> recording = ParseRecording(text, problem);
    EXPECT_TRUE(recording.has_value()) << problem;
    return recording.value_or(WireRecording{});
}

class RecordedJobTest : public ::testing::TestWithParam<RecordedCase> {
protected:
    TempDir recordDir_;
    TempDir replayDir_;
};

TEST_P(RecordedJobTest, RoundTripsWithoutADifference) {
    const std::string text = RecordCase(GetParam(), recordDir_.Path().string());
    const WireRecording recording = Parsed(text);
    ASSERT_FALSE(recording.transfers.empty());
    EXPECT_EQ(recording.transfers.front().op, WireOp::Open);
    std::string ended;
    EXPECT_EQ(ReplayRecording(recording, replayDir_.Path().string(), &ended), "");
    // Nothing of the picture is in the recording but its length and digest.
    for (const WireTransfer& t : recording.transfers)
        EXPECT_LE(t.bytes.size(), 32u + 65536u * t.hashed);
    EXPECT_EQ(text.find("\"pictures\":true"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Jobs, RecordedJobTest, ::testing::ValuesIn(RecordedCases()),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(RecordingFormatTest, ALoadKeepsNoPictureDataAndNamesTheWriter) {
    TempDir dir;
    const std::string text = RecordCase({"load-16", 16, "load"}, dir.Path().string());
    const WireRecording recording = Parsed(text);
    EXPECT_EQ(recording.header.job, "load");
    EXPECT_EQ(recording.header.writerType, 16u);
    EXPECT_EQ(recording.header.identifyReply.size(), 32u);
    std::size_t hashed = 0;
    for (const WireTransfer& t : recording.transfers) {
        if (!t.hashed)
            continue;
        ++hashed;
        EXPECT_EQ(t.bytes.size(), 32u);
        EXPECT_EQ(t.dataSha256.size(), 64u);
    }
    EXPECT_GT(hashed, 12u); // the backup's reads and the block writes
    // No line holds more than a packet header's worth of hex and a digest.
    std::size_t longest = 0;
    for (std::size_t at = 0, next; at < text.size(); at = next + 1) {
        next = text.find('\n', at);
        longest = std::max(longest, next - at);
    }
    EXPECT_LT(longest, 400u);
}

// The first line keeps what the job sent and how a Load laid it out, and reads back the same;
// lines that are not flat objects of whole numbers, strings and flags, or are too long, are
// refused with their line number.
TEST(RecordingFormatTest, TheFirstLineKeepsThePictureAndLayoutAndOnlyFlatLinesAreRead) {
    RecordingHeader header;
    header.program = "2.0.0.0";
    header.platform = "linux";
    header.job = "load";
    header.pictureLength = 1234;
    header.pictureSha256 = std::string(64, 'a');
    header.layout = {{"fit", "fill"}, {"background", "#FFFFFF"}};
    const std::string first = FormatRecordingHeader(header);
    EXPECT_NE(first.find(",\"picture_length\":1234,\"picture_sha256\":\"" +
                         std::string(64, 'a') + "\",\"fit\":\"fill\",\"background\":\"#FFFFFF\"}\n"),
              std::string::npos)
        << first;
    const WireRecording read = Parsed(first);
    EXPECT_EQ(read.header.pictureLength, 1234u);
    EXPECT_EQ(read.header.layout, header.layout);

    const std::string open = "{\"n\":1,\"ms\":0,\"op\":\"open\",\"result\":1}\n";
    for (const std::string& second :
         {std::string("{\"n\":1,\"op\":\"open\",\"result\":{\"a\":1}}\n"),
          std::string("{\"n\":1,\"op\":\"open\",\"result\":[1]}\n"),
          std::string("{\"n\":1,\"op\":\"open\",\"result\":1.5}\n"),
          std::string("[1]\n"), std::string("{\"n\":1,\"op\":\"open\",\"result\":1}{}\n"),
          "{\"n\":1,\"op\":\"open\",\"result\":1,\"x\":\"" + std::string(1 << 20, 'a') +
              "\"}\n"}) {
        std::string problem;
        EXPECT_FALSE(ParseRecording(first + second + open, problem).has_value()) << second.substr(0, 80);
        EXPECT_TRUE(problem.starts_with("line 2: ")) << problem;
    }
}

// Changes one byte of one request in the recording: the replay stops there and says which
// transfer, what the recording held and what the program sent.
TEST(RecordingReplayTest, OneChangedByteInARequestIsNamedWithItsTransfer) {
    TempDir recordDir, replayDir;
    WireRecording recording =
        Parsed(RecordCase({"load-19", 19, "load"}, recordDir.Path().string()));
    // The erase request: its address, parameter 0.
    std::size_t index = 0;
    for (; index < recording.transfers.size(); ++index) {
        const WireTransfer& t = recording.transfers[index];
        if (t.op == WireOp::Write && !t.hashed && t.bytes.size() >= 32 && t.bytes[6] == 0x09 &&
            t.bytes[7] == 0x10)
            break;
    }
    ASSERT_LT(index, recording.transfers.size());
    const std::string expected = HexBytes(recording.transfers[index].bytes);
    recording.transfers[index].bytes[13] ^= 0x01;
    const std::string changed = HexBytes(recording.transfers[index].bytes);

    const std::string verdict = ReplayRecording(recording, replayDir.Path().string());
    EXPECT_NE(verdict.find("transfer " + std::to_string(index + 1) + " "), std::string::npos)
        << verdict;
    EXPECT_NE(verdict.find("first difference at byte 13"), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("expected write " + changed), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("the program sent write " + expected), std::string::npos) << verdict;
}

TEST(RecordingReplayTest, AChangedBlockOfPictureDataIsFoundByItsDigest) {
    TempDir recordDir, replayDir;
    WireRecording recording =
        Parsed(RecordCase({"load-16", 16, "load"}, recordDir.Path().string()));
    const auto block =
        std::find_if(recording.transfers.rbegin(), recording.transfers.rend(),
                     [](const WireTransfer& t) { return t.op == WireOp::Write && t.hashed; });
    ASSERT_NE(block, recording.transfers.rend());
    block->dataSha256[0] = block->dataSha256[0] == '0' ? '1' : '0';
    const std::string verdict = ReplayRecording(recording, replayDir.Path().string());
    const auto number = recording.transfers.rend() - block;
    EXPECT_NE(verdict.find("transfer " + std::to_string(number) + ":"), std::string::npos)
        << verdict;
}

// The recordings kept in the project, played to the code as it is now. A change to what
// goes over the wire fails here; such recordings are made anew on purpose, with
// make_recordings. A recording from a real writer is put in the same folder.
TEST(KeptRecordingsTest, EveryKeptRecordingStillMatches) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(GLINTWELL_RECORDINGS)) {
        if (entry.path().extension() == ".jsonl")
            files.push_back(entry.path());
    }
    ASSERT_FALSE(files.empty()) << "no recordings in " << GLINTWELL_RECORDINGS;
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        TempDir dir;
        const WireRecording recording = Parsed(ReadFileText(file));
        ASSERT_FALSE(recording.transfers.empty());
        EXPECT_EQ(ReplayRecording(recording, dir.Path().string()), "");
    }
}

} // namespace
} // namespace glintwell::test
