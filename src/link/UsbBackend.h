#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace glintwell {

// Transfer results shared by the transport and its backends.
inline constexpr int kTransferFailed = -101;         // any failure, also a timeout under way
inline constexpr int kTransferTimeoutAtStart = -102; // the platform reported a timeout at start

// One reply: a 32-byte header and up to 65,536 data bytes.
inline constexpr std::size_t kReadRequestSize = 65568;

// The longest wait for the writer's reply; when it runs out the read counts as failed.
inline constexpr std::chrono::milliseconds kReplyWaitLimit{30000};

// The platform side of the writer transport: finding, opening and talking to one writer.
// The libusb backend reaches a real writer; the simulated writer answers in process.
class UsbBackend {
public:
    virtual ~UsbBackend() = default;

    // Finds the writer, opens and configures it: the device at the chosen location (see
    // ChooseLocation) when one is chosen, else the first that may be the writer. On any
    // failure everything acquired so far is released again and the result is false.
    virtual bool Open() = 0;

    // Where each connected device that may be the writer is connected, in the order Open
    // would try them, as the user can find it again ("bus 1, port 2.3"). Nothing is sent to
    // any device. A backend that reaches one writer only (a simulated writer, a replay)
    // lists none, and Open takes that one.
    virtual std::vector<std::string> WriterLocations() { return {}; }
    // From now on Open takes only the device at `location` (as WriterLocations names it),
    // and fails when none is there; "" lets Open take the first again.
    virtual void ChooseLocation(const std::string& location) { static_cast<void>(location); }

    // Stops whatever is under way and releases the writer. Safe to call when not open.
    virtual void Close() = 0;

    // One transfer to the writer's OUT endpoint: the byte count when all went out, 0 when
    // none did, kTransferFailed, or kTransferTimeoutAtStart.
    virtual int Write(std::span<const std::uint8_t> bytes) = 0;

    // One transfer from the writer's IN endpoint into `buffer` (at least kReadRequestSize
    // bytes): the byte count received, 0 for an empty transfer, kTransferFailed, or
    // kTransferTimeoutAtStart. Never waits without bound.
    virtual int Read(std::span<std::uint8_t> buffer) = 0;

    // As Read, but waits at most `limit` (a fraction of a second) for something to come.
    // The transport uses it right after opening to take in the replies that the writer
    // still holds from requests whose answers came after the host had stopped waiting.
    // A backend that cannot bound a read this way keeps this default, which touches nothing
    // and reports that nothing came (kTransferFailed): no reply is then taken in.
    virtual int ReadWithin(std::span<std::uint8_t> buffer, std::chrono::milliseconds limit) {
        static_cast<void>(buffer);
        static_cast<void>(limit);
        return kTransferFailed;
    }
};

} // namespace glintwell
