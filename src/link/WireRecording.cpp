#include "WireRecording.h"

#include <charconv>
#include <map>

#include "Packet.h"
#include "WriterCommands.h"

namespace glintwell {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// One value of a line's object: a string, a whole number, true/false or null.
struct JsonValue {
    enum class Kind { String, Number, Bool, Null } kind = Kind::Null;
    std::string text;
    std::int64_t number = 0;
    bool flag = false;
};

using JsonObject = std::map<std::string, JsonValue, std::less<>>;

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += "\\u00";
            out += kHexDigits[u >> 4];
            out += kHexDigits[u & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Reads the flat object of one line: string keys, values that are strings, whole numbers,
// true, false or null. Anything else is refused.
class LineReader {
public:
    explicit LineReader(std::string_view line) : s_(line) {}

    bool Read(JsonObject& out) {
        Skip();
        if (!Take('{'))
            return false;
        Skip();
        if (Take('}'))
            return AtEnd();
        for (;;) {
            std::string key;
            Skip();
            if (!String(key))
                return false;
            Skip();
            if (!Take(':'))
                return false;
            Skip();
            JsonValue value;
            if (!Value(value))
                return false;
            out[key] = std::move(value);
            Skip();
            if (Take(','))
                continue;
            if (Take('}'))
                return AtEnd();
            return false;
        }
    }

private:
    bool AtEnd() {
        Skip();
        return i_ == s_.size();
    }
    void Skip() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r'))
            ++i_;
    }
    bool Take(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool Word(std::string_view word) {
        if (s_.substr(i_, word.size()) != word)
            return false;
        i_ += word.size();
        return true;
    }
    bool String(std::string& out) {
        if (!Take('"'))
            return false;
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size())
                return false;
            const char e = s_[i_++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'u': {
                unsigned code = 0;
                if (i_ + 4 > s_.size())
                    return false;
                const auto [p, ec] = std::from_chars(s_.data() + i_, s_.data() + i_ + 4, code, 16);
                if (ec != std::errc() || p != s_.data() + i_ + 4 || code > 0x7F)
                    return false; // only the escapes this program writes
                out += static_cast<char>(code);
                i_ += 4;
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }
    bool Value(JsonValue& v) {
        if (i_ >= s_.size())
            return false;
        if (s_[i_] == '"') {
            v.kind = JsonValue::Kind::String;
            return String(v.text);
        }
        if (Word("true") || Word("false")) {
            v.kind = JsonValue::Kind::Bool;
            v.flag = s_[i_ - 2] == 'u'; // "true", not "false"
            return true;
        }
        if (Word("null")) {
            v.kind = JsonValue::Kind::Null;
            return true;
        }
        v.kind = JsonValue::Kind::Number;
        const auto [p, ec] = std::from_chars(s_.data() + i_, s_.data() + s_.size(), v.number);
        if (ec != std::errc())
            return false;
        i_ = static_cast<std::size_t>(p - s_.data());
        return true;
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

bool FromHex(std::string_view hex, std::vector<std::uint8_t>& out) {
    if (hex.size() % 2 != 0)
        return false;
    out.clear();
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        std::uint8_t byte = 0;
        const auto [p, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, byte, 16);
        if (ec != std::errc() || p != hex.data() + i + 2)
            return false;
        out.push_back(byte);
    }
    return true;
}

const JsonValue* Find(const JsonObject& o, std::string_view key, JsonValue::Kind kind) {
    const auto it = o.find(key);
    return it != o.end() && it->second.kind == kind ? &it->second : nullptr;
}

std::optional<std::int64_t> Number(const JsonObject& o, std::string_view key) {
    const JsonValue* v = Find(o, key, JsonValue::Kind::Number);
    return v ? std::optional(v->number) : std::nullopt;
}

std::string Text(const JsonObject& o, std::string_view key) {
    const JsonValue* v = Find(o, key, JsonValue::Kind::String);
    return v ? v->text : std::string();
}

std::optional<WireOp> OpFromName(std::string_view name) {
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
    if (packet.size() <= kPacketHeaderSize)
        return false;
    if (op == WireOp::Write) {
        const std::uint16_t code = GetLe16(packet.data() + kCodeOffset);
        return code == kCmdWriteBlock || code == kCmdWriteData || code == kCmdProgramImage ||
               code == kCmdWriteChecked;
    }
    return requestCode == kCmdReadMemory;
}

std::string FormatRecordingHeader(const RecordingHeader& h) {
    std::string out = "{\"format\":" + Quoted(kRecordingFormat) +
                      ",\"version\":" + std::to_string(kRecordingFormatVersion) +
                      ",\"program\":" + Quoted(h.program) + ",\"platform\":" + Quoted(h.platform) +
                      ",\"job\":" + Quoted(h.job);
    if (h.simulated)
        out += ",\"simulated\":" + std::to_string(*h.simulated);
    out += std::string(",\"verify\":") + (h.verify ? "true" : "false");
    out += std::string(",\"pictures\":") + (h.pictures ? "true" : "false");
    out += ",\"identify\":" + Quoted(HexBytes(h.identifyReply));
    if (h.writerType)
        out += ",\"writer_type\":" + std::to_string(*h.writerType);
    if (h.pictureLength) {
        out += ",\"picture_length\":" + std::to_string(*h.pictureLength) +
               ",\"picture_sha256\":" + Quoted(h.pictureSha256);
    }
    return out + "}\n";
}

std::string FormatWireTransfer(const WireTransfer& t, std::size_t index) {
    std::string out = "{\"n\":" + std::to_string(index) + ",\"ms\":" + std::to_string(t.ms) +
                      ",\"op\":" + Quoted(WireOpName(t.op));
    if (t.op == WireOp::ReadWithin)
        out += ",\"limit_ms\":" + std::to_string(t.limitMs);
    out += ",\"result\":" + std::to_string(t.result);
    if (t.op == WireOp::Write || t.op == WireOp::Read || t.op == WireOp::ReadWithin) {
        if (t.hashed) {
            out += ",\"head\":" + Quoted(HexBytes(t.bytes)) +
                   ",\"data_length\":" + std::to_string(t.dataLength) +
                   ",\"data_sha256\":" + Quoted(t.dataSha256);
        } else {
            out += ",\"bytes\":" + Quoted(HexBytes(t.bytes));
        }
    }
    return out + "}\n";
}

std::optional<WireRecording> ParseRecording(std::string_view text, std::string& problem) {
    WireRecording recording;
    std::size_t lineNumber = 0;
    bool headerSeen = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos)
            continue;
        JsonObject o;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (!LineReader(line).Read(o)) {
            problem = where + "not a JSON object of this format";
            return std::nullopt;
        }
        if (!headerSeen) {
            if (Text(o, "format") != kRecordingFormat ||
                Number(o, "version") != kRecordingFormatVersion) {
                problem = where + "not a recording of this program (format, version)";
                return std::nullopt;
            }
            RecordingHeader& h = recording.header;
            h.program = Text(o, "program");
            h.platform = Text(o, "platform");
            h.job = Text(o, "job");
            if (const auto s = Number(o, "simulated"); s && *s >= 0 && *s <= 0xFFFFFFFF)
                h.simulated = static_cast<std::uint32_t>(*s);
            if (const JsonValue* p = Find(o, "pictures", JsonValue::Kind::Bool))
                h.pictures = p->flag;
            if (const JsonValue* v = Find(o, "verify", JsonValue::Kind::Bool))
                h.verify = v->flag;
            if (!FromHex(Text(o, "identify"), h.identifyReply)) {
                problem = where + "the identify reply is not hex";
                return std::nullopt;
            }
            if (const auto w = Number(o, "writer_type"); w && *w >= 0 && *w <= 0xFFFFFFFF)
                h.writerType = static_cast<std::uint32_t>(*w);
            if (const auto n = Number(o, "picture_length"); n && *n >= 0)
                h.pictureLength = static_cast<std::uint64_t>(*n);
            h.pictureSha256 = Text(o, "picture_sha256");
            headerSeen = true;
            continue;
        }
        WireTransfer t;
        const std::optional<WireOp> op = OpFromName(Text(o, "op"));
        const auto result = Number(o, "result");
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
    if (!headerSeen) {
        problem = "the recording is empty";
        return std::nullopt;
    }
    return recording;
}

} // namespace glintwell
