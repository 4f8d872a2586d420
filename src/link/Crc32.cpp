/*
 * Computes the CRC a byte at a time through a table built once: the low register byte, mixed with
 * the input byte, picks the word that stands for eight single-bit steps.
 */
#include "Crc32.h"

namespace glintwell {
namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320;

std::array<std::uint32_t, 256> BuildTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < table.size(); ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? kPolynomial ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

} // namespace

const std::array<std::uint32_t, 256>& CrcTable() {
    static const std::array<std::uint32_t, 256> table = BuildTable();
    return table;
}

RunningCrc::RunningCrc() {
    (void)CrcTable();
}

void RunningCrc::Update(std::uint8_t byte) {
    register_ = (register_ >> 8) ^ CrcTable()[(register_ ^ byte) & 0xFF];
}

void RunningCrc::Update(std::span<const std::uint8_t> bytes) {
    const auto& table = CrcTable();
    // The register is kept in a local through the loop and stored at the end, so input split over
    // several calls gives the same value as one call.
    std::uint32_t r = register_;
    for (std::uint8_t b : bytes)
        r = (r >> 8) ^ table[(r ^ b) & 0xFF];
    register_ = r;
}

std::uint32_t Jamcrc(std::span<const std::uint8_t> bytes) {
    RunningCrc crc;
    crc.Update(bytes);
    return crc.Value();
}

} // namespace glintwell
