// Sealing of file pages over libsodium (with sha256.cpp, the only units that include it).
#include "base/db/pagecipher.h"

#include <sodium.h>

#include <cstring>
#include <new>

namespace db {

namespace {

void EnsureSodium()
{
    // Thread-safe and idempotent; a failure here leaves the random source unusable, which
    // nothing can recover from.
    if (sodium_init() < 0)
        throw std::bad_alloc();
}

void UnitNumber(std::uint64_t unit, unsigned char* out)
{
    // Least significant byte first whatever the machine's own order, so a file sealed on one opens
    // on another. Unit 258 gives 2, 1 and six zeros.
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<unsigned char>(unit >> (8 * i));
}

} // namespace

page_key::page_key()
{
    // sodium_malloc relies on the set-up done by sodium_init, so this stays ahead of the
    // allocation.
    EnsureSodium();
    m_key = static_cast<std::uint8_t*>(sodium_malloc(kKeySize));
    if (!m_key)
        throw std::bad_alloc();
}

page_key::~page_key()
{
    sodium_free(m_key);
}

std::shared_ptr<page_key> page_key::Derive(const void* text, std::size_t n, const std::uint8_t* salt)
{
    static_assert(kSaltSize == crypto_pwhash_SALTBYTES, "salt size");
    std::shared_ptr<page_key> key(new page_key());
    // The limits and the algorithm shape the result just as the text and salt do: change one and
    // the same key text derives a different key.
    if (crypto_pwhash(key->m_key, kKeySize, static_cast<const char*>(text), n, salt,
                      crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        return nullptr;
    return key;
}

std::shared_ptr<page_key> page_key::Random()
{
    std::shared_ptr<page_key> key(new page_key());
    randombytes_buf(key->m_key, kKeySize);
    return key;
}

void page_key::RandomBytes(void* out, std::size_t n)
{
    EnsureSodium();
    randombytes_buf(out, n);
}

void page_key::CheckValue(std::uint8_t* out) const
{
    // The label is the message and m_key the hash key. Another label would give values that no
    // longer match stored ones.
    static const char kLabel[] = "quarvel page key check";
    crypto_generichash(out, kCheckSize, reinterpret_cast<const unsigned char*>(kLabel), sizeof kLabel - 1,
                       m_key, kKeySize);
}

void page_key::Seal(std::uint64_t unit, const std::uint8_t* plain, std::size_t n, std::uint8_t* out) const
{
    static_assert(kNonceSize == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, "nonce size");
    static_assert(kTagSize == crypto_aead_xchacha20poly1305_ietf_ABYTES, "tag size");
    unsigned char ad[8];
    UnitNumber(unit, ad);
    // A new nonce for each call, since one must not repeat under the same key. With n = 4096 it
    // fills bytes 0 to 23, the ciphertext 24 to 4119 and the tag 4120 to 4135.
    randombytes_buf(out, kNonceSize);
    crypto_aead_xchacha20poly1305_ietf_encrypt_detached(out + kNonceSize, out + kNonceSize + n, nullptr,
                                                        plain, n, ad, sizeof ad, nullptr, out, m_key);
}

bool page_key::Open(std::uint64_t unit, const std::uint8_t* sealed, std::size_t n, std::uint8_t* plain) const
{
    unsigned char ad[8];
    UnitNumber(unit, ad);
    // The unit number is not stored in the sealed bytes but enters the tag, so unit 5 opened as
    // unit 6 fails here.
    return crypto_aead_xchacha20poly1305_ietf_decrypt_detached(plain, nullptr, sealed + kNonceSize, n,
                                                               sealed + kNonceSize + n, ad, sizeof ad, sealed,
                                                               m_key) == 0;
}

bool page_key::Equal(const std::uint8_t* a, const std::uint8_t* b, std::size_t n)
{
    return sodium_memcmp(a, b, n) == 0;
}

} // namespace db
