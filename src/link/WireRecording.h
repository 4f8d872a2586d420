#pragma once

// A job's exchange with the writer as a recording: what a recording holds, and its text form
// (JSON Lines: a first line about the job and the writer, then one line per transfer). The
// format is described for its readers in docs/recordings.md.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace glintwell {

// The SHA-256 of some bytes as 64 lower-case hex digits (the platform computes it).
using Sha256Hex = std::function<std::string(std::span<const std::uint8_t>)>;

inline constexpr char kRecordingFormat[] = "glintwell-recording";
inline constexpr int kRecordingFormatVersion = 1;

// The first line: which program ran which job on which writer.
struct RecordingHeader {
    std::string program;  // the program's version text, "2.0.0.0"
    std::string platform; // "linux" or "windows"
    std::string job;      // "identify", "load" or "restore"
    bool verify = false;  // the written picture was read back and compared (--verify)
    std::optional<std::uint32_t> simulated; // the simulated writer's type, when it was one
    bool pictures = false; // block data kept whole (--record-pictures), not as hashes
    // The writer's identify reply as it came (empty when none came), and the type it names.
    std::vector<std::uint8_t> identifyReply;
    std::optional<std::uint32_t> writerType;
    // The picture the job sent (Load) or put back (restore): its length and SHA-256, never
    // its name or bytes.
    std::optional<std::uint64_t> pictureLength;
    std::string pictureSha256;
    // How a Load laid the picture on the screen, as the settings keep each choice: key and
    // text ("fit" "fill", "background" "#FFFFFF"), in kLayoutKeys' order; empty for the
    // other jobs.
    std::vector<std::pair<std::string, std::string>> layout;
};

// The first line's keys that hold a Load's layout choices; a new choice is one more key.
inline constexpr std::array<const char*, 3> kLayoutKeys = {"fit", "background", "dither"};

// A recording is read a line at a time; longer lines, and longer recordings, are refused.
inline constexpr std::size_t kRecordingLineLimit = std::size_t{1} << 20;
inline constexpr std::size_t kRecordingSizeLimit = std::size_t{64} << 20;

enum class WireOp { Open, Close, Write, Read, ReadWithin };
const char* WireOpName(WireOp op);

// One call of the writer's backend and what came of it.
struct WireTransfer {
    WireOp op = WireOp::Open;
    std::int64_t ms = 0;      // time since the job started
    int result = 0;           // the transfer's result; for an open 1 (opened) or 0
    std::int64_t limitMs = 0; // ReadWithin: the wait it was given
    // The bytes: all of them, or, for a packet carrying picture data, its 32-byte header
    // here with the data kept as dataLength and dataSha256.
    std::vector<std::uint8_t> bytes;
    bool hashed = false;
    std::uint32_t dataLength = 0;
    std::string dataSha256;
};

struct WireRecording {
    RecordingHeader header;
    std::vector<WireTransfer> transfers;
};

// True for a packet whose data is picture bytes: a block or data write, an image write,
// and the reply to a memory read.
bool CarriesPictureData(std::span<const std::uint8_t> packet, WireOp op, std::uint16_t requestCode);

std::string FormatRecordingHeader(const RecordingHeader& header);
// `index` counts the transfers from 1.
std::string FormatWireTransfer(const WireTransfer& transfer, std::size_t index);

// The recording in `text`, or why it cannot be read (`problem`).
std::optional<WireRecording> ParseRecording(std::string_view text, std::string& problem);

std::string HexBytes(std::span<const std::uint8_t> bytes);

} // namespace glintwell
