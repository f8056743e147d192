#pragma once
// The G-code a document carries, compressed and sealed: "QVV1", a 24-byte nonce, a 16-byte
// Poly1305 tag, then the XChaCha20 cipher text of the text's zlib stream. The key is the SHA-256
// digest of a pass phrase that is part of the format and published with it: the seal detects
// accidental change, it does not hide the G-code nor prove who wrote it.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace vx {
class progress;
}

// The format's pass phrase (28 printable ASCII characters); every reader derives its key from it.
extern const char* const kGcodePassPhrase;

constexpr std::size_t kGcodeSealHeaderSize = 44;

// Empty when the compression failed or the node was killed while compressing.
std::string sealGcode(const std::string& gcode, const std::string& passPhrase,
                      std::shared_ptr<vx::progress> progress);
std::string sealGcode(const std::string& gcode, const std::string& passPhrase);
// On success the blob is replaced by the G-code. A short blob or a wrong magic is left alone; a
// tag mismatch or a broken stream empties it.
bool unsealGcode(std::string& blob, const std::string& passPhrase);
void gcodeKeyFromPassPhrase(const std::string& passPhrase, std::uint8_t key[32]);
std::array<std::uint8_t, 32> sha256Digest(const std::string& bytes);
