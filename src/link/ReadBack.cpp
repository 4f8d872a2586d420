/*
 * Reads writer memory in pieces and either compares it with what was sent or hands it to the
 * caller. Both loops advance by the piece just read and stop at the first failed request; an empty
 * range sends no request and gives Same. ReadBackMessage turns the outcome into a sentence for the
 * user.
 */
#include "ReadBack.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace glintwell {

ReadBackResult ReadBackAndCompare(CCorvaUsb& link, std::uint32_t address,
                                  std::span<const std::uint8_t> expected) {
    // Sized once for the largest request. A shorter last piece leaves older bytes at the tail,
    // which the comparison does not reach because it is bounded by `sent`.
    std::vector<std::uint8_t> piece(std::min<std::size_t>(kReadBackPiece, expected.size()));
    for (std::size_t done = 0; done < expected.size();) {
        const auto count = static_cast<std::uint32_t>(
            std::min<std::size_t>(kReadBackPiece, expected.size() - done));
        const auto at = static_cast<std::uint32_t>(address + done);
        if (link.ReadMemory(at, piece.data(), count) != kResultOk)
            return {ReadBackResult::Kind::ReadFailed, at};
        const auto sent = expected.subspan(done, count);
        const auto [mine, theirs] = std::mismatch(sent.begin(), sent.end(), piece.begin());
        // The offset within the piece is added to its start: a mismatch 5 bytes into the piece at
        // 0x10000 is reported as 0x10005.
        if (mine != sent.end())
            return {ReadBackResult::Kind::Differs,
                    static_cast<std::uint32_t>(at + (mine - sent.begin()))};
        done += count;
    }
    return {};
}

ReadBackResult ReadWriterMemory(CCorvaUsb& link, std::uint32_t address,
                                std::span<std::uint8_t> out) {
    for (std::size_t done = 0; done < out.size();) {
        const auto count =
            static_cast<std::uint32_t>(std::min<std::size_t>(kReadBackPiece, out.size() - done));
        const auto at = static_cast<std::uint32_t>(address + done);
        if (link.ReadMemory(at, out.data() + done, count) != kResultOk)
            return {ReadBackResult::Kind::ReadFailed, at};
        done += count;
    }
    return {};
}

std::string ReadBackMessage(const ReadBackResult& result) {
    char text[160];
    switch (result.kind) {
    case ReadBackResult::Kind::Differs:
        std::snprintf(text, sizeof text,
                      "The writer does not hold the picture as it was sent: the first "
                      "difference is at address 0x%08X.",
                      static_cast<unsigned>(result.address));
        return text;
    case ReadBackResult::Kind::ReadFailed:
        std::snprintf(text, sizeof text,
                      "Unable to read the picture back from the writer at address 0x%08X.",
                      static_cast<unsigned>(result.address));
        return text;
    // Same has no message of its own and ends in the empty string below.
    case ReadBackResult::Kind::Same:
        break;
    }
    return {};
}

} // namespace glintwell
