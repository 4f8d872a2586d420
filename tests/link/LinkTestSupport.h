#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Clock.h"
#include "Packet.h"
#include "UserNotifier.h"

namespace glintwell::test {

// A clock that never waits: sleeping only moves its time on.
class FakeClock final : public Clock {
public:
    TimePoint Now() override { return now_; }
    void SleepFor(std::chrono::milliseconds duration) override {
        now_ += duration;
        slept_ += duration;
    }
    std::chrono::milliseconds Slept() const { return slept_; }

private:
    TimePoint now_{};
    std::chrono::milliseconds slept_{0};
};

// A raw reply packet: header fields as given, then `data`.
inline std::vector<std::uint8_t> RawReply(std::uint16_t code,
                                          std::array<std::uint32_t, kPacketParamCount> params = {},
                                          std::span<const std::uint8_t> data = {}) {
    std::vector<std::uint8_t> reply(kPacketHeaderSize + data.size());
    PacketHeader header;
    header.code = code;
    header.dataLength = static_cast<std::uint32_t>(data.size());
    header.params = params;
    EncodePacketHeader(header,
                       std::span<std::uint8_t, kPacketHeaderSize>(reply.data(), kPacketHeaderSize));
    std::copy(data.begin(), data.end(), reply.begin() + kPacketHeaderSize);
    return reply;
}

// Collects what a command wanted to tell the user.
class RecordingNotifier final : public UserNotifier {
public:
    void Notify(std::string_view text) override { messages.emplace_back(text); }
    std::vector<std::string> messages;
};

} // namespace glintwell::test
