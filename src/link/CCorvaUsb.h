#pragma once

#include <array>
#include <cstdint>

#include "Clock.h"
#include "WriterModels.h"

namespace glintwell {

// The link to one writer: request and reply packets over the process-wide transport.
// Operations return results, never throw and never show anything.
//
// (Declaration of the API the Load job relies on; the link's implementation fills in the
// members and adds the further commands.)
class CCorvaUsbBase {
public:
    static constexpr std::size_t kHeaderSize = 32;
    static constexpr std::size_t kMaxData = 65536;
    static constexpr std::size_t kBufferSize = kHeaderSize + kMaxData;

    // `clock` is where Close waits its 2,000 ms.
    explicit CCorvaUsbBase(Clock& clock = Clock::System());
    virtual ~CCorvaUsbBase();
    CCorvaUsbBase(const CCorvaUsbBase&) = delete;
    CCorvaUsbBase& operator=(const CCorvaUsbBase&) = delete;

    virtual int Open();  // 0, or -101 when the transport did not open
    virtual int Close(); // 0; -201 not open; -202 still open after closing
    virtual void ResetSequence();
    virtual bool IsOpen();
    virtual int SendPacket();
    virtual int ReceivePacket();

    std::uint32_t MaxBlockSize() const { return max_block_size_; }
    std::uint32_t SequenceNumber() const { return sequence_; }

protected:
    Clock& clock_;
    std::uint32_t max_block_size_ = kSmallBlockSize;
    std::uint32_t sequence_ = 0;
    std::array<std::uint8_t, kBufferSize> receive_buffer_{};
    std::array<std::uint8_t, kBufferSize> send_buffer_{};
};

class CCorvaUsb : public CCorvaUsbBase {
public:
    using CCorvaUsbBase::CCorvaUsbBase;
    ~CCorvaUsb() override;

    int ReceivePacket() override;

    int Identify(std::uint32_t* type = nullptr, std::uint32_t* variant = nullptr,
                 std::uint32_t* flag = nullptr, std::uint32_t* extra = nullptr);
    std::uint32_t QueryAddress(std::uint32_t region, std::uint32_t* success = nullptr);
    bool Erase(std::uint32_t address, std::uint32_t length, std::uint32_t* detail = nullptr);
    bool WriteBlock(const std::uint8_t* bytes, std::uint32_t address, std::uint32_t length);

    // What the writer said about itself; the type is "Unknown" (23) until an identify succeeds.
    std::uint32_t WriterType() const { return writer_.type; }
    const IdentifiedWriter& Writer() const { return writer_; }

protected:
    IdentifiedWriter writer_{};
};

} // namespace glintwell
