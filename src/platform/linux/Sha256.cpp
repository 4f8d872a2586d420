// SHA-256 on Linux: OpenSSL's one-shot digest.

#include "Sha256.h"

#include <openssl/evp.h>

namespace glintwell::platform {

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Failure gives an empty string, which no digest can be mistaken for.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xA7 adds "a7", and 32 bytes make 64 digits.
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

} // namespace glintwell::platform
