#pragma once

#include <cstdint>

namespace glintwell {

// Command codes of the writer's protocol. A reply carries the command's own code when the
// command was carried out, kReplyAccepted when written data was taken, kReplyError on error.
inline constexpr std::uint16_t kCmdIdentify = 1;
inline constexpr std::uint16_t kCmdProgramImage = 2;
inline constexpr std::uint16_t kCmdSendText = 7;
inline constexpr std::uint16_t kCmdSetValue = 9;
inline constexpr std::uint16_t kCmdWriteData = 10;
inline constexpr std::uint16_t kCmdChecksum = 0x25;
inline constexpr std::uint16_t kCmdReadMemory = 0x40;
inline constexpr std::uint16_t kCmdWriteChecked = 0x50;
inline constexpr std::uint16_t kCmdCheckCanProgram = 0x51;
inline constexpr std::uint16_t kCmdErase = 0x1009;
inline constexpr std::uint16_t kCmdWriteBlock = 0x100A;
inline constexpr std::uint16_t kCmdQueryAddress = 0x100B;
inline constexpr std::uint16_t kCmdGetInfo = 0xE019;

inline constexpr std::uint16_t kReplyAccepted = 5;
inline constexpr std::uint16_t kReplyError = 6;

// Carried in parameter 4 of every block of the two image-programming writes (program image
// and the CRC write), and of no other command.
inline constexpr std::uint32_t kWriteGuard = 0x5A4B3C2D;

// Erase lengths are whole flash sectors of this size.
inline constexpr std::uint32_t kEraseUnit = 131072;

// Results of the command operations.
inline constexpr int kResultOk = 0;
inline constexpr int kResultWrongType = 11;       // program image for another writer type
inline constexpr int kResultTransferFailed = 101; // a block's exchange failed
inline constexpr int kResultFailed = 111;         // failed exchange or unexpected reply

// Results of Open and Close.
inline constexpr int kOpenFailed = -101;
inline constexpr int kCloseNotOpen = -201;
inline constexpr int kCloseStillOpen = -202;

} // namespace glintwell
