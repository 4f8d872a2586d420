/*
 * Reads a writer type from text and joins a simulated writer to its transport.
 */
#include "SimulatedConnection.h"

#include <charconv>

namespace glintwell {

std::optional<std::uint32_t> ParseWriterType(std::string_view text) {
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars takes no leading blank or plus sign; ptr stops before trailing characters.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

SimulatedConnection::SimulatedConnection(std::uint32_t type)
    : type_(type), writer_(type), transport_(writer_) {}

} // namespace glintwell
