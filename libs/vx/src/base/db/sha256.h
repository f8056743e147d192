#pragma once
// SHA-256 digests (FIPS 180-4), computed by libsodium.

#include <cstddef>
#include <string>

namespace vx {

// The digest of the bytes as 64 lower-case hexadecimal digits, high nibble first.
std::string Sha256Hex(const void* data, std::size_t size);

} // namespace vx
