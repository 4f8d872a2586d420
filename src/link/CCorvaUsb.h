#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Clock.h"
#include "Packet.h"
#include "UsbTransport.h"
#include "UserNotifier.h"
#include "WriterCommands.h"
#include "WriterModels.h"

namespace glintwell {

// The link to one writer: request and reply packets over the program's transport, one
// request and then one reply, strictly alternating. Operations return results, never throw
// and never show anything themselves.
//
// Replies are not trusted: a reply shorter than a packet header is a failed exchange, and
// reply data is only ever read from bytes that actually arrived.
class CCorvaUsbBase {
public:
    static constexpr std::size_t kHeaderSize = kPacketHeaderSize;
    static constexpr std::size_t kMaxData = kPacketMaxData;
    static constexpr std::size_t kBufferSize = kHeaderSize + kMaxData;
    static constexpr std::chrono::milliseconds kCloseWait{2000};

    // Talks through `transport`; `clock` is where Close waits its 2,000 ms. Both belong to
    // the caller and outlive the link.
    explicit CCorvaUsbBase(UsbTransport& transport, Clock& clock = Clock::System());
    // Closes the connection when the transport is still open.
    virtual ~CCorvaUsbBase();
    CCorvaUsbBase(const CCorvaUsbBase&) = delete;
    CCorvaUsbBase& operator=(const CCorvaUsbBase&) = delete;

    virtual int Open();  // 0, or -101 when the transport did not open (also when open already)
    virtual int Close(); // 0; -201 not open (no wait); -202 still open after closing
    virtual void ResetSequence();
    virtual bool IsOpen();
    // Stamps magic and sequence number and sends the request in the send buffer: bytes
    // written, or 0.
    virtual int SendPacket();
    // Reads one reply into the receive buffer: 0 when the exchange failed, else positive.
    virtual int ReceivePacket();

    std::uint32_t MaxBlockSize() const { return max_block_size_; }
    std::uint32_t SequenceNumber() const { return sequence_; }
    UsbTransport& Transport() const { return transport_; }

protected:
    // Reads one transfer into the receive buffer. Counts it (the sequence number) when any
    // bytes came; returns the byte count, or 0 when the transfer failed or was empty.
    int ReadReply();

    UsbTransport& transport_;
    Clock& clock_;
    std::uint32_t max_block_size_ = kSmallBlockSize;
    std::uint32_t sequence_ = 0;
    std::array<std::uint8_t, kBufferSize> receive_buffer_{};
    std::array<std::uint8_t, kBufferSize> send_buffer_{};
    std::size_t received_ = 0; // bytes of the last reply that actually arrived
};

class CCorvaUsb : public CCorvaUsbBase {
public:
    using CCorvaUsbBase::CCorvaUsbBase;
    ~CCorvaUsb() override;

    // Opens the connection as CCorvaUsbBase::Open does. Whatever an identify said on an
    // earlier connection is forgotten first: the device that opens now is unknown until it
    // answers an identify of its own.
    int Open() override;

    // 0 when the exchange failed or the reply is shorter than a header; else 32 plus the
    // reply's data length, counting no more data than actually arrived.
    int ReceivePacket() override;

    // --- The commands of the Load job
    // 0, or 111 when the exchange failed. A reply other than the identify reply stores
    // nothing and also gives 0. Identified() is true only after an identify reply to this
    // request: a failed identify leaves the link unidentified.
    int Identify(std::uint32_t* type = nullptr, std::uint32_t* variant = nullptr,
                 std::uint32_t* flag = nullptr, std::uint32_t* extra = nullptr);
    // The region's address; `success` receives the writer's flag, 0 on any failure.
    std::uint32_t QueryAddress(std::uint32_t region, std::uint32_t* success = nullptr);
    // Erases `length` bytes rounded up to whole 131,072-byte sectors. `detail` receives the
    // writer's error detail when it answers with an error.
    bool Erase(std::uint32_t address, std::uint32_t length, std::uint32_t* detail = nullptr);
    // One block of at most MaxBlockSize() bytes; a longer block is refused unsent.
    bool WriteBlock(const std::uint8_t* bytes, std::uint32_t address, std::uint32_t length);

    // --- Further commands
    // 0 and the reply's parameters 0 to 3 into the pointers present, or 111.
    int GetInfo(std::uint32_t* p0 = nullptr, std::uint32_t* p1 = nullptr,
                std::uint32_t* p2 = nullptr, std::uint32_t* p3 = nullptr);
    // Hands the writer two numbers: 0 when it confirms, else 111.
    int SetValue(std::uint32_t first, std::uint32_t second);
    // Hands the writer a text of at most 65,535 characters: 0 when the exchange failed (or
    // the text is too long, unsent), else positive; the reply code is not looked at.
    int SendText(std::string_view text);
    // Reads `count` bytes (at most 65,536) from the writer's memory into `buffer`, copying no
    // more than came: 0 when all came from the address asked for, else 111.
    int ReadMemory(std::uint32_t address, std::uint8_t* buffer, std::uint32_t count);
    // A plain data write of at most 65,536 bytes: 0 when accepted, else 111.
    int WriteData(const std::uint8_t* bytes, std::uint32_t address, std::uint32_t count);
    // Whether the writer can be programmed now; when it says why not, `notifier` (if given)
    // receives the reason.
    bool CheckCanProgram(std::uint32_t number, UserNotifier* notifier = nullptr);
    // Sends an image for writer type `type` in blocks of 65,536 bytes: 0; 11 for another
    // type (nothing sent); 101 a failed exchange; 111 an unexpected reply; or the writer's
    // own error code.
    int ProgramImage(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t type);
    // Writes `count` bytes at `address` with a running CRC reported to the writer before the
    // last block: 0; 101; 111; or the writer's own error code.
    int WriteChecked(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t address);
    // Reports a CRC register to the writer; the pending request is kept as it was.
    void SendChecksum(std::uint32_t crc);

    // What the writer said about itself; the type is "Unknown" (23) until an identify succeeds.
    std::uint32_t WriterType() const { return writer_.type; }
    const IdentifiedWriter& Writer() const { return writer_; }
    bool Identified() const { return identified_; }

protected:
    IdentifiedWriter writer_{};
    bool identified_ = false;

private:
    // Back to what the link knows before any identify: an unknown writer, not identified.
    void Forget();
    // Request view: sets code and data length and clears the five parameters.
    void BeginRequest(std::uint16_t code, std::uint32_t dataLength);
    void SetRequestParam(std::size_t index, std::uint32_t value);
    void SetRequestDataLength(std::uint32_t dataLength);
    std::uint8_t* RequestData() { return send_buffer_.data() + kHeaderSize; }
    // One exchange of the request in the send buffer: false when it failed.
    bool Exchange();
    // Reply view, valid after a successful exchange.
    std::uint16_t ReplyCode() const { return reply_.code; }
    std::uint32_t ReplyParam(std::size_t index) const { return reply_.params[index]; }
    // Data bytes of the reply that arrived, at most what its length field claims.
    std::size_t ReplyDataAvailable() const;
    // Judges a block write's reply: 0 accepted, 101, 111 or the writer's error code.
    int BlockWriteResult(bool exchanged) const;
    // Sets up and sends one block of a multi-block write whose header is already set.
    int SendBlock(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t offset);

    PacketHeader reply_{};
};

} // namespace glintwell
