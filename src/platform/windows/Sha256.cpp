// SHA-256 on Windows: CNG's BCrypt hash.

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>

#include "Sha256.h"

namespace glintwell::platform {

// Gives 64 lowercase hex digits, or "" when a needed CNG call fails. Empty input skips the loop
// and still yields a digest.
std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0)
        return {};
    BCRYPT_HASH_HANDLE hash = nullptr;
    unsigned char digest[32] = {};
    bool ok = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) >= 0;
    // Fed in pieces: a count is a 32-bit ULONG.
    for (std::size_t at = 0; ok && at < bytes.size();) {
        // At most 1 GiB at a time: 2.5 GiB goes in as 1, 1 and 0.5.
        const auto piece = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - at, 1u << 30));
        ok = BCryptHashData(hash, const_cast<PUCHAR>(bytes.data() + at), piece, 0) >= 0;
        at += piece;
    }
    ok = ok && BCryptFinishHash(hash, digest, sizeof digest, 0) >= 0;
    // The handles are closed before `ok` is tested, so a failure leaks neither; the hash goes
    // before its provider.
    if (hash != nullptr)
        BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!ok)
        return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char b : digest) {
        // High half first: 0xA7 becomes "a7".
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

} // namespace glintwell::platform
