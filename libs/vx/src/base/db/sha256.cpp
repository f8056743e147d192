// SHA-256 over libsodium (with pagecipher.cpp, the only units that include it).
#include "base/db/sha256.h"

#include <sodium.h>

namespace vx {

std::string Sha256Hex(const void* data, std::size_t size)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, static_cast<const unsigned char*>(data), size);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * sizeof digest);
    for (unsigned char byte : digest) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}

} // namespace vx
