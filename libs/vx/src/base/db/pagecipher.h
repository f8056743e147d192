#pragma once
// Authenticated encryption of fixed-size units of a file (the pages of a keyed database). This
// unit is built on libsodium, wrapped in pagecipher.cpp.
//
// A sealed unit is a random 24-byte nonce, the ciphertext (as long as the plain text) and a 16-byte
// tag; the unit's number is authenticated with it, so units cannot be swapped unnoticed.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace db {

class page_key
{
public:
    static constexpr std::size_t kKeySize = 32;
    static constexpr std::size_t kSaltSize = 16;
    static constexpr std::size_t kCheckSize = 16;
    static constexpr std::size_t kNonceSize = 24;
    static constexpr std::size_t kTagSize = 16;
    static constexpr std::size_t kOverhead = kNonceSize + kTagSize;

    // Derives the key from the key text and a per-file salt with a memory-hard hash, so that a
    // guessable key text is slow to try. Null when the hash cannot run (out of memory).
    static std::shared_ptr<page_key> Derive(const void* text, std::size_t n, const std::uint8_t* salt);
    // A key for files that live only as long as the connection (temporary tables, sorters).
    static std::shared_ptr<page_key> Random();
    static void RandomBytes(void* out, std::size_t n);

    ~page_key();
    page_key(const page_key&) = delete;
    page_key& operator=(const page_key&) = delete;

    // A value stored beside the salt that tells a right key from a wrong one without decrypting.
    void CheckValue(std::uint8_t* out) const;
    // out receives n + kOverhead bytes.
    void Seal(std::uint64_t unit, const std::uint8_t* plain, std::size_t n, std::uint8_t* out) const;
    // sealed holds n + kOverhead bytes, plain receives n; false when the unit was altered or the
    // key is wrong.
    bool Open(std::uint64_t unit, const std::uint8_t* sealed, std::size_t n, std::uint8_t* plain) const;

    // Constant-time comparison for check values.
    static bool Equal(const std::uint8_t* a, const std::uint8_t* b, std::size_t n);

private:
    page_key();
    std::uint8_t* m_key; // in guarded memory, wiped when freed
};

} // namespace db
