#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace glintwell {

// CRC-32/JAMCRC: the reflected polynomial 0xEDB88320, register starting at 0xFFFFFFFF and
// no final inversion, so the value is the bitwise complement of the common CRC-32.
class RunningCrc {
public:
    static constexpr std::uint32_t kInitial = 0xFFFFFFFF;

    RunningCrc();
    void Update(std::span<const std::uint8_t> bytes);
    void Update(std::uint8_t byte);
    std::uint32_t Value() const { return register_; }

private:
    std::uint32_t register_ = kInitial;
};

// The 256-word lookup table, built once on first use and shared (thread-safe).
const std::array<std::uint32_t, 256>& CrcTable();

// JAMCRC of a whole byte range.
std::uint32_t Jamcrc(std::span<const std::uint8_t> bytes);

} // namespace glintwell
