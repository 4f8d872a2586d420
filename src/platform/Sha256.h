#pragma once

// SHA-256 through the system's own facility (OpenSSL's libcrypto on Linux, CNG's BCrypt on
// Windows).

#include <cstdint>
#include <span>
#include <string>

namespace glintwell::platform {

// The digest of `bytes` as 64 lower-case hex digits; "" if the system could not compute it.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);

} // namespace glintwell::platform
