#pragma once

#include <cstdint>
#include <string_view>

namespace glintwell {

// Writer type numbers 0..22 index the model table; 23 stands for every type beyond it.
inline constexpr std::uint32_t kMaxWriterType = 23;
// What the link holds before a successful identify: a writer nobody knows, never written.
inline constexpr std::uint32_t kUnknownWriterType = kMaxWriterType;

inline constexpr std::uint32_t kSmallBlockSize = 8192;
inline constexpr std::uint32_t kLargeBlockSize = 65536;

// Model name of a stored type; anything from 22 up reads "Unknown".
std::string_view ModelName(std::uint32_t type);

// What the link keeps after an identify reply.
struct IdentifiedWriter {
    std::uint32_t type = kUnknownWriterType;
    std::uint32_t variant = 0;
    std::uint32_t variantFlag = 0;
    std::uint32_t extra = 0;
    std::uint32_t maxBlockSize = kSmallBlockSize;

    // Two replies that say the same in every value the link keeps.
    bool operator==(const IdentifiedWriter&) const = default;
};

// Refines the identify reply's type T, variant number V, variant flag F and extra word X.
IdentifiedWriter RefineIdentify(std::uint32_t type, std::uint32_t variant, std::uint32_t flag,
                                std::uint32_t extra);

} // namespace glintwell
