#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "CCorvaUsb.h"

namespace glintwell {

// What reading written bytes back from the writer found.
struct ReadBackResult {
    enum class Kind {
        Same,       // every byte as sent
        Differs,    // `address` is the first one that is not
        ReadFailed, // the writer did not give back the bytes at `address` (a whole request)
    };
    Kind kind = Kind::Same;
    std::uint32_t address = 0;
};

// The largest piece that one memory read asks for.
inline constexpr std::uint32_t kReadBackPiece = 65536;

// Reads `expected.size()` bytes from `address` back with ReadMemory, at most kReadBackPiece a
// request, and compares them with `expected`. Stops at the first difference or failed read.
ReadBackResult ReadBackAndCompare(CCorvaUsb& link, std::uint32_t address,
                                  std::span<const std::uint8_t> expected);

// Reads `out.size()` bytes from `address` into `out` with ReadMemory, at most kReadBackPiece
// a request. Same when every byte came, else ReadFailed with the address of the request
// that failed (`out` then holds what came before it).
ReadBackResult ReadWriterMemory(CCorvaUsb& link, std::uint32_t address,
                                std::span<std::uint8_t> out);

// What the user is told about a result other than Same.
std::string ReadBackMessage(const ReadBackResult& result);

} // namespace glintwell
