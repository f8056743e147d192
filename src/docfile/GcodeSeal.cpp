// The only unit of the program that talks to the AEAD of libsodium.
#include "docfile/GcodeSeal.h"

#include "base/db/random.h"
#include "base/db/sha256.h"
#include "base/serial/deflate.h"
#include "base/threads/progress.h"

#include <sodium.h>

#include <cstring>

// A seal opens only with the phrase it was made with, so changing this text makes G-code already
// stored in files unreadable.
const char* const kGcodePassPhrase = "quarvel-gcode-integrity-v1.0";

namespace {

// A sealed blob is these 4 bytes, a 24-byte nonce, a 16-byte tag and then the encrypted text, so
// the text starts at offset 44.
constexpr char kMagic[4] = {'Q', 'V', 'V', '1'};
constexpr std::size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
static_assert(4 + kNonceSize + kTagSize == kGcodeSealHeaderSize, "header layout");
static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == 32, "key size");

// Expects a valid hex digit; whatever is not 0-9 or a-f is taken as upper case. 'c' gives 12.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

// Encrypts the compressed text in place and puts the header in front.
std::string seal(std::string compressed, const std::string& passPhrase)
{
    // A repeated call returns 1, which is fine; only a negative value means the library cannot be
    // used, and the empty result reports that.
    if (sodium_init() < 0)
        return {};
    std::uint8_t key[32];
    gcodeKeyFromPassPhrase(passPhrase, key);
    std::uint8_t nonce[kNonceSize];
    // Each seal needs a fresh nonce, because using one twice with the same key breaks this cipher.
    // Sealing the same text twice therefore gives different bytes.
    db::RandomBytes(nonce, sizeof nonce);
    std::uint8_t tag[kTagSize];
    auto* text = reinterpret_cast<unsigned char*>(&compressed[0]);
    // Input and output are the same buffer, which works because the cipher keeps the length; the
    // tag comes back separately for the header.
    crypto_aead_xchacha20poly1305_ietf_encrypt_detached(text, tag, nullptr, text, compressed.size(), nullptr,
                                                        0, nullptr, nonce, key);
    sodium_memzero(key, sizeof key);
    std::string out;
    out.reserve(kGcodeSealHeaderSize + compressed.size());
    out.append(kMagic, sizeof kMagic);
    out.append(reinterpret_cast<const char*>(nonce), sizeof nonce);
    out.append(reinterpret_cast<const char*>(tag), sizeof tag);
    out += compressed;
    return out;
}

} // namespace

std::array<std::uint8_t, 32> sha256Digest(const std::string& bytes)
{
    std::string hex = vx::Sha256Hex(bytes.data(), bytes.size());
    std::array<std::uint8_t, 32> digest{};
    // Two digits make one byte: "3f" gives 3 * 16 + 15 = 63. The second condition stops at the end
    // of a short text and leaves the remaining bytes zero.
    for (std::size_t i = 0; i < digest.size() && 2 * i + 1 < hex.size(); ++i)
        digest[i] = std::uint8_t(hexValue(hex[2 * i]) * 16 + hexValue(hex[2 * i + 1]));
    // When the digest serves as a key, its hex text reveals that key, so it is wiped before the
    // memory is released.
    sodium_memzero(&hex[0], hex.size());
    return digest;
}

// The key is the SHA-256 of the phrase, so sealing and opening derive the same one. The caller
// owns the 32 bytes and wipes them after use.
void gcodeKeyFromPassPhrase(const std::string& passPhrase, std::uint8_t key[32])
{
    auto digest = sha256Digest(passPhrase);
    std::memcpy(key, digest.data(), digest.size());
    sodium_memzero(digest.data(), digest.size());
}

std::string sealGcode(const std::string& gcode, const std::string& passPhrase,
                      std::shared_ptr<vx::progress> progress)
{
    std::string compressed;
    if (!progress)
        progress = std::make_shared<vx::progress>();
    // A failed compression gives an empty string, which the save reads as "no G-code to store".
    if (!vx::deflateStringWithProgress(gcode, compressed, progress))
        return {};
    return seal(std::move(compressed), passPhrase);
}

std::string sealGcode(const std::string& gcode, const std::string& passPhrase)
{
    // The thread's kept stream: a new one per seal set up and freed 270 KiB of zlib tables, which
    // the allocator handed back to the system and faulted in again on every call.
    std::string compressed(std::size_t(vx::DeflateBound(gcode.size())), '\0');
    std::size_t produced = 0;
    if (!vx::DeflateInto(gcode.data(), gcode.size(), &compressed[0], compressed.size(), produced,
                         vx::kDeflateBestLevel))
        return {};
    // The buffer was sized for the worst case; only the bytes actually produced may be encrypted,
    // or padding would end up in the seal.
    compressed.resize(produced);
    return seal(std::move(compressed), passPhrase);
}

// Works in place: blob goes in sealed and comes out as G-code. A blob with a wrong header is
// returned unchanged, while one that fails to decrypt or inflate comes back empty.
bool unsealGcode(std::string& blob, const std::string& passPhrase)
{
    if (blob.size() < kGcodeSealHeaderSize || std::memcmp(blob.data(), kMagic, sizeof kMagic) != 0)
        return false;
    if (sodium_init() < 0)
        return false;
    std::uint8_t key[32];
    gcodeKeyFromPassPhrase(passPhrase, key);
    std::uint8_t nonce[kNonceSize];
    std::uint8_t tag[kTagSize];
    // Nonce and tag must be copied out before the erase below removes the header; the nonce is at
    // offset 4, the tag at 28.
    std::memcpy(nonce, blob.data() + 4, kNonceSize);
    std::memcpy(tag, blob.data() + 4 + kNonceSize, kTagSize);
    blob.erase(0, kGcodeSealHeaderSize);
    auto* text = reinterpret_cast<unsigned char*>(&blob[0]);
    const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt_detached(text, nullptr, text, blob.size(), tag,
                                                                       nullptr, 0, nonce, key);
    sodium_memzero(key, sizeof key);
    if (rc != 0) {
        // The library has already wiped the in-place output; leave no half state.
        blob.clear();
        return false;
    }
    std::string gcode;
    if (!vx::inflateString(blob, gcode)) {
        blob.clear();
        return false;
    }
    blob = std::move(gcode);
    return true;
}
