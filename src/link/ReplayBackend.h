#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "UsbBackend.h"
#include "WireRecording.h"

namespace glintwell {

// A writer played back from a recording: each call of the program must be the next one the
// recording holds, a request must carry the same bytes (picture data: the same length and
// SHA-256), and each gets the recorded result and reply. At the first call that differs it
// stops: that call and every later one fail, and Difference() names the transfer, what the
// recording expected and what the program sent.
//
// A reply whose picture data was kept as a hash is given the bytes this replay's own writes
// put at that address (0xFF where it wrote none), as the writer's flash would hold them.
class ReplayBackend final : public UsbBackend {
public:
    // `sha256` belongs to the caller and outlives this object.
    ReplayBackend(WireRecording recording, Sha256Hex sha256);

    // Why the program left the recording ("" while it follows it).
    const std::string& Difference() const { return difference_; }
    // How many recorded calls have been played; all of them once the job followed it to the
    // end.
    std::size_t Played() const { return next_; }
    std::size_t Recorded() const { return recording_.transfers.size(); }
    // "" when the whole recording was played without a difference, else why not.
    std::string Verdict() const;

    bool Open() override;
    void Close() override;
    int Write(std::span<const std::uint8_t> bytes) override;
    int Read(std::span<std::uint8_t> buffer) override;
    int ReadWithin(std::span<std::uint8_t> buffer, std::chrono::milliseconds limit) override;

private:
    // The next recorded call when it is `op`; else null, with the difference noted.
    const WireTransfer* Next(WireOp op, const std::string& sent);
    bool Differs(std::string why);
    int Reply(const WireTransfer& t, std::span<std::uint8_t> buffer);
    void Remember(std::span<const std::uint8_t> request);

    WireRecording recording_;
    Sha256Hex sha256_;
    std::size_t next_ = 0;
    std::string difference_;
    // The last request's memory range when it was a memory read.
    std::uint32_t readAddress_ = 0;
    std::uint32_t readCount_ = 0;
    // What this replay wrote, by 4 KiB page; bytes never written read as 0xFF.
    std::map<std::uint32_t, std::array<std::uint8_t, 4096>> flash_;
};

} // namespace glintwell
