/*
 * Turns a recorded exchange with the writer into JSON Lines text and back. Formatting writes one
 * flat object per line: the header first, then the transfers, with bytes as lower-case hex.
 * ParseRecording goes through the text line by line, takes the first non-blank line as the header
 * and later ones as transfers, and stops at the first line it refuses, naming it in `problem`. Its
 * lookup helpers give an empty value for a missing or mistyped key, so the parser decides which
 * keys a line must have.
 */
#include "WireRecording.h"

#include <charconv>
#include <climits>

#include <nlohmann/json.hpp>

#include "Packet.h"
#include "WriterCommands.h"

namespace glintwell {
namespace {

using Json = nlohmann::ordered_json;

constexpr char kHexDigits[] = "0123456789abcdef";

// The text of one line: invalid UTF-8 in a text the program was given (its version) is
// written replaced, never refused.
std::string Line(const Json& object) {
    // Indent -1 keeps the object on one line, and JSON escapes line breaks inside strings, so the
    // newline added here is the only one and ends the record.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// One line as the flat object this format holds: string keys, and values that are strings,
// whole numbers, true, false or null. Anything else is refused.
std::optional<Json> ReadLine(std::string_view line) {
    // Nothing nested is kept while the line is read (deep nesting costs no memory).
    bool nested = false;
    // The outer brace arrives at depth 0 and its keys and values at depth 1. In {"a":[1]} the
    // inner bracket is an array_start at depth 1, which sets `nested`; from then on everything is
    // discarded.
    const Json::parser_callback_t flat = [&nested](int depth, nlohmann::json::parse_event_t event,
                                                   Json&) {
        if (depth > 1 || (depth == 1 && (event == nlohmann::json::parse_event_t::object_start ||
                                         event == nlohmann::json::parse_event_t::array_start)))
            nested = true;
        return !nested;
    };
    // The last argument turns exceptions off: malformed text comes back as a discarded value,
    // which the next check refuses.
    Json object = Json::parse(line, flat, false);
    if (nested || object.is_discarded() || !object.is_object())
        return std::nullopt;
    // A fraction such as 1.5 passes the parser but is no whole number, so it is refused here.
    for (const auto& item : object.items()) {
        const Json& v = item.value();
        if (!(v.is_string() || v.is_number_integer() || v.is_boolean() || v.is_null()))
            return std::nullopt;
    }
    return object;
}

// Empty text succeeds with no bytes, so a missing key reads as an empty packet. Odd lengths are
// refused before `out` is touched; after a bad digit `out` keeps the bytes read so far, so use it
// only on success.
bool FromHex(std::string_view hex, std::vector<std::uint8_t>& out) {
    if (hex.size() % 2 != 0)
        return false;
    out.clear();
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        std::uint8_t byte = 0;
        const auto [p, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, byte, 16);
        // Both digits must be consumed: for "1g" from_chars reads 1 without an error and stops
        // early, and only the end pointer shows it.
        if (ec != std::errc() || p != hex.data() + i + 2)
            return false;
        out.push_back(byte);
    }
    return true;
}

std::optional<std::int64_t> Number(const Json& o, const char* key) {
    const auto it = o.find(key);
    if (it == o.end() || !it->is_number_integer())
        return std::nullopt;
    // Whole numbers without a minus sign are stored unsigned; one above INT64_MAX would turn
    // negative in the cast, so it counts as absent.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    return it->get<std::int64_t>();
}

// Accepts 0 to 4294967295; 4294967296 or -1 gives no value rather than a wrapped one.
std::optional<std::uint32_t> Number32(const Json& o, const char* key) {
    const auto n = Number(o, key);
    if (!n || *n < 0 || *n > 0xFFFFFFFF)
        return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

std::string Text(const Json& o, const char* key) {
    const auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool Flag(const Json& o, const char* key) {
    const auto it = o.find(key);
    return it != o.end() && it->is_boolean() && it->get<bool>();
}

std::optional<WireOp> OpFromName(std::string_view name) {
    // A new operation must be added to this list as well as to WireOpName, or its lines can be
    // written but not read back.
    for (const WireOp op :
         {WireOp::Open, WireOp::Close, WireOp::Write, WireOp::Read, WireOp::ReadWithin}) {
        if (name == WireOpName(op))
            return op;
    }
    return std::nullopt;
}

} // namespace

const char* WireOpName(WireOp op) {
    switch (op) {
    case WireOp::Open:
        return "open";
    case WireOp::Close:
        return "close";
    case WireOp::Write:
        return "write";
    case WireOp::Read:
        return "read";
    case WireOp::ReadWithin:
        return "read_within";
    }
    return "?";
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        out += kHexDigits[b >> 4];
        out += kHexDigits[b & 15];
    }
    return out;
}

bool CarriesPictureData(std::span<const std::uint8_t> packet, WireOp op,
                        std::uint16_t requestCode) {
    // A packet of header size or less has no data to hide, whatever its code.
    if (packet.size() <= kPacketHeaderSize)
        return false;
    // A written packet names its command in its own header. Anything received is judged by the
    // request it answers, so the caller must pass that request's code in `requestCode`.
    if (op == WireOp::Write) {
        const std::uint16_t code = GetLe16(packet.data() + kCodeOffset);
        return code == kCmdWriteBlock || code == kCmdWriteData || code == kCmdProgramImage ||
               code == kCmdWriteChecked;
    }
    return requestCode == kCmdReadMemory;
}

std::string FormatRecordingHeader(const RecordingHeader& h) {
    Json o;
    o["format"] = kRecordingFormat;
    o["version"] = kRecordingFormatVersion;
    o["program"] = h.program;
    o["platform"] = h.platform;
    o["job"] = h.job;
    // Optional values are left out rather than written as null, and the parser reads a missing key
    // as no value.
    if (h.simulated)
        o["simulated"] = *h.simulated;
    o["verify"] = h.verify;
    o["pictures"] = h.pictures;
    o["identify"] = HexBytes(h.identifyReply);
    if (h.writerType)
        o["writer_type"] = *h.writerType;
    if (h.pictureLength) {
        o["picture_length"] = *h.pictureLength;
        o["picture_sha256"] = h.pictureSha256;
    }
    // Layout choices become top-level keys beside the others, because ReadLine refuses nested
    // objects.
    for (const auto& [key, text] : h.layout)
        o[key] = text;
    return Line(o);
}

std::string FormatWireTransfer(const WireTransfer& t, std::size_t index) {
    Json o;
    o["n"] = index;
    o["ms"] = t.ms;
    o["op"] = WireOpName(t.op);
    if (t.op == WireOp::ReadWithin)
        o["limit_ms"] = t.limitMs;
    o["result"] = t.result;
    // An open or close has no bytes, so its line ends with the result. The presence of "head"
    // instead of "bytes" is what tells the parser that the data was hashed.
    if (t.op == WireOp::Write || t.op == WireOp::Read || t.op == WireOp::ReadWithin) {
        if (t.hashed) {
            o["head"] = HexBytes(t.bytes);
            o["data_length"] = t.dataLength;
            o["data_sha256"] = t.dataSha256;
        } else {
            o["bytes"] = HexBytes(t.bytes);
        }
    }
    return Line(o);
}

std::optional<WireRecording> ParseRecording(std::string_view text, std::string& problem) {
    WireRecording recording;
    std::size_t lineNumber = 0;
    bool headerSeen = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // The last line may lack its newline: `end` is then npos, the line is the whole rest, and
        // the loop ends.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Blank lines are counted before they are skipped, so the number in `problem` matches what
        // an editor shows.
        ++lineNumber;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos)
            continue;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        // Checked before parsing, so an overlong line costs no JSON work.
        if (line.size() > kRecordingLineLimit) {
            problem = where + "longer than " + std::to_string(kRecordingLineLimit) + " bytes";
            return std::nullopt;
        }
        const std::optional<Json> read = ReadLine(line);
        if (!read) {
            problem = where + "not a JSON object of this format";
            return std::nullopt;
        }
        const Json& o = *read;
        if (!headerSeen) {
            // A missing version is an empty optional, which differs from any number, so it is
            // refused too.
            if (Text(o, "format") != kRecordingFormat ||
                Number(o, "version") != kRecordingFormatVersion) {
                problem = where + "not a recording of this program (format, version)";
                return std::nullopt;
            }
            RecordingHeader& h = recording.header;
            h.program = Text(o, "program");
            h.platform = Text(o, "platform");
            h.job = Text(o, "job");
            h.simulated = Number32(o, "simulated");
            h.pictures = Flag(o, "pictures");
            h.verify = Flag(o, "verify");
            if (!FromHex(Text(o, "identify"), h.identifyReply)) {
                problem = where + "the identify reply is not hex";
                return std::nullopt;
            }
            h.writerType = Number32(o, "writer_type");
            if (const auto n = Number(o, "picture_length"); n && *n >= 0)
                h.pictureLength = static_cast<std::uint64_t>(*n);
            h.pictureSha256 = Text(o, "picture_sha256");
            // Going through kLayoutKeys rather than the object gives the layout a fixed order,
            // whatever order the line has.
            for (const char* key : kLayoutKeys) {
                if (const auto it = o.find(key); it != o.end() && it->is_string())
                    h.layout.emplace_back(key, it->get<std::string>());
            }
            headerSeen = true;
            continue;
        }
        WireTransfer t;
        const std::optional<WireOp> op = OpFromName(Text(o, "op"));
        const auto result = Number(o, "result");
        // The result must fit an int, since it is narrowed below; the time and the limit are
        // optional and default to 0.
        if (!op || !result || *result < INT32_MIN || *result > INT32_MAX) {
            problem = where + "a transfer needs an op and a result";
            return std::nullopt;
        }
        t.op = *op;
        t.result = static_cast<int>(*result);
        t.ms = Number(o, "ms").value_or(0);
        t.limitMs = Number(o, "limit_ms").value_or(0);
        if (o.contains("head")) {
            t.hashed = true;
            const auto length = Number(o, "data_length");
            t.dataSha256 = Text(o, "data_sha256");
            // The head must be exactly one packet header and the digest 64 characters long; the
            // digest's characters are not checked.
            if (!FromHex(Text(o, "head"), t.bytes) || t.bytes.size() != kPacketHeaderSize ||
                !length || *length < 0 || *length > static_cast<std::int64_t>(kPacketMaxData) ||
                t.dataSha256.size() != 64) {
                problem = where + "a hashed transfer needs a 32-byte head, a data length and a "
                                  "SHA-256";
                return std::nullopt;
            }
            t.dataLength = static_cast<std::uint32_t>(*length);
        } else if (!FromHex(Text(o, "bytes"), t.bytes) || t.bytes.size() > kPacketMaxSize) {
            problem = where + "the bytes are not hex of at most one packet";
            return std::nullopt;
        }
        recording.transfers.push_back(std::move(t));
    }
    // Reached for text with nothing but blank lines. A header without transfers is a valid
    // recording.
    if (!headerSeen) {
        problem = "the recording is empty";
        return std::nullopt;
    }
    return recording;
}

} // namespace glintwell
