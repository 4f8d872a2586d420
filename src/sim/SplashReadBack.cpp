/*
 * Recovers a picture from emulated flash in two reads: the fixed-size header yields the format,
 * and the format yields the length of the whole image to unpack.
 */
#include "SplashReadBack.h"

#include "SplashImage.h"

namespace glintwell {

std::optional<SplashPicture> ReadBackSplash(const SimulatedWriter& writer, std::uint32_t address) {
    const std::vector<std::uint8_t> header = writer.ReadMemory(address, SplashHeader::kSize);
    // Little-endian: bytes 78 56 34 12 from offset 16 give 0x12345678.
    const std::uint32_t format = std::uint32_t{header[16]} | (std::uint32_t{header[17]} << 8) |
                                 (std::uint32_t{header[18]} << 16) |
                                 (std::uint32_t{header[19]} << 24);
    const std::size_t length = SplashImageSize(format);
    if (length == 0)
        return std::nullopt;
    SplashPicture picture;
    if (!ReadSplashImage(writer.ReadMemory(address, length), picture))
        return std::nullopt;
    return picture;
}

} // namespace glintwell
