/*
 * Checks the sealed form of G-code: the text is compressed with zlib and encrypted with
 * XChaCha20-Poly1305 under the SHA-256 of a pass phrase. A blob holds a 4-byte magic, a 24-byte
 * nonce, a 16-byte tag and then the cipher text, so the header is 44 bytes. unsealGcode works in
 * place: the blob becomes the text on success, is emptied when authentication fails, and stays as
 * it was when its length or magic is refused. A separate Python reader confirms the layout.
 */
#include "docfile/GcodeSeal.h"

#include "base/threads/progress.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <set>
#include <string>

namespace {

// Gives lines + 2 lines of G-code whose X wraps at 500 and Y at 300, so that the text is long but
// compresses well. For i = 501 the line is "G1 X1.125 Y207 F1200".
std::string sampleGcode(int lines)
{
    std::string g = "G21 G90\n";
    for (int i = 0; i < lines; ++i)
        g += "G1 X" + std::to_string(i % 500) + ".125 Y" + std::to_string((i * 7) % 300) + " F1200\n";
    return g + "M30\n";
}

// An outside reader: PyNaCl's XChaCha20-Poly1305 and Python's zlib, key from hashlib.
const char* const kPythonUnseal = R"(
import sys, hashlib, zlib
from nacl.bindings import crypto_aead_xchacha20poly1305_ietf_decrypt as dec
blob = open(sys.argv[1], 'rb').read()
assert blob[:4] == b'QVV1'
key = hashlib.sha256(sys.argv[2].encode()).digest()
try:
    plain = dec(blob[44:] + blob[28:44], None, blob[4:28], key)
except Exception:
    print('refused'); sys.exit(0)
sys.stdout.buffer.write(zlib.decompress(plain))
)";

} // namespace

TEST_CASE("sealed G-code round trips and carries the documented header")
{
    for (const std::string& text : {std::string(), std::string("G0 X0\n"), sampleGcode(3000)}) {
        CAPTURE(text.size());
        std::string blob = sealGcode(text, kGcodePassPhrase, std::make_shared<vx::progress>());
        // Even the empty text seals to more than the header, since a zlib stream of nothing still
        // has bytes.
        REQUIRE(blob.size() > kGcodeSealHeaderSize);
        CHECK(blob.compare(0, 4, "QVV1") == 0);
        CHECK(unsealGcode(blob, kGcodePassPhrase));
        CHECK(blob == text);
    }
    // The form without progress writes the same format.
    std::string blob = sealGcode("M30\n", kGcodePassPhrase);
    CHECK(unsealGcode(blob, kGcodePassPhrase));
    CHECK(blob == "M30\n");
}

TEST_CASE("the pass phrase is 28 printable characters and the key is its SHA-256")
{
    const std::string phrase = kGcodePassPhrase;
    CHECK(phrase.size() == 28);
    for (char c : phrase)
        CHECK((c >= 0x20 && c < 0x7f));
    const auto digest = sha256Digest("abc");
    // The known SHA-256 of "abc" begins ba 78 and ends ad.
    CHECK(digest[0] == 0xba);
    CHECK(digest[1] == 0x78);
    CHECK(digest[31] == 0xad);
    std::uint8_t key[32];
    gcodeKeyFromPassPhrase("abc", key);
    // The key is the plain digest, byte for byte, which the Python reader relies on when it
    // derives its own.
    CHECK(std::equal(key, key + 32, digest.begin()));
}

TEST_CASE("an outside reader unseals what we seal, and refuses a flipped byte")
{
    tsupport::TempDir dir;
    const std::string text = sampleGcode(2000);
    std::string blob = sealGcode(text, kGcodePassPhrase, std::make_shared<vx::progress>());
    tsupport::WriteBytes(dir.file("gcode.egc"), blob);
    // PyNaCl expects the tag after the cipher text while the blob keeps it before, so the script
    // joins bytes 44 onward with bytes 28 to 43.
    auto r = tsupport::RunPython(kPythonUnseal, {dir.file("gcode.egc"), kGcodePassPhrase});
    REQUIRE(r.exitCode == 0);
    CHECK(r.out == text);

    // The middle of a blob this long lies well past the 44-byte header, so the flipped bit falls
    // in the cipher text.
    blob[blob.size() / 2] ^= 0x01;
    tsupport::WriteBytes(dir.file("bad.egc"), blob);
    r = tsupport::RunPython(kPythonUnseal, {dir.file("bad.egc"), kGcodePassPhrase});
    // The script prints its refusal and exits with 0, so the output tells the outcome, not the
    // exit code.
    CHECK(r.out == "refused\n");
}

TEST_CASE("two seals of one text differ but both unseal")
{
    const std::string text = sampleGcode(50);
    std::string a = sealGcode(text, kGcodePassPhrase);
    std::string b = sealGcode(text, kGcodePassPhrase);
    // Each seal draws a new nonce, and with it the tag and the cipher text change although text
    // and key are the same. The pieces are compared before unsealing, which overwrites both blobs.
    CHECK(a.substr(4, 24) != b.substr(4, 24));
    CHECK(a.substr(28, 16) != b.substr(28, 16));
    CHECK(a.substr(44) != b.substr(44));
    CHECK(unsealGcode(a, kGcodePassPhrase));
    CHECK(unsealGcode(b, kGcodePassPhrase));
    CHECK(a == text);
    CHECK(b == text);
}

TEST_CASE("any changed byte after the magic, or another pass phrase, fails the unseal")
{
    const std::string sealed = sealGcode("G1 X1 Y2\nM30\n", kGcodePassPhrase);
    // Starts after the magic, because a wrong magic is refused earlier and leaves the blob as it
    // was. The loop covers nonce, tag and cipher text.
    for (std::size_t i = 4; i < sealed.size(); ++i) {
        CAPTURE(i);
        // A new copy each round, since a failed unseal empties the blob.
        std::string blob = sealed;
        blob[i] = char(blob[i] ^ 0x80);
        CHECK_FALSE(unsealGcode(blob, kGcodePassPhrase));
        // A refused seal never hands out a partial plain text.
        CHECK(blob.empty());
    }
    std::string blob = sealed;
    CHECK_FALSE(unsealGcode(blob, "another phrase"));
}

TEST_CASE("short blobs and a wrong magic are refused untouched")
{
    const std::string sealed = sealGcode("M30\n", kGcodePassPhrase);
    const std::string wrongMagic = "QVV2" + sealed.substr(4);
    for (const std::string& original :
         {std::string(), sealed.substr(0, 43), wrongMagic, std::string(sealed.size(), '\0')}) {
        CAPTURE(original.size());
        std::string blob = original;
        CHECK_FALSE(unsealGcode(blob, kGcodePassPhrase));
        CHECK(blob == original);
    }
    // Exactly the header: an authentic empty cipher text is still no zlib stream.
    std::string headerOnly = sealed.substr(0, 44);
    CHECK_FALSE(unsealGcode(headerOnly, kGcodePassPhrase));
}

TEST_CASE("a killed node cancels the seal")
{
    auto node = std::make_shared<vx::progress>();
    // Killed before the seal starts. The empty result cannot be mistaken for a sealed empty text,
    // which is longer than the header.
    node->Kill();
    CHECK(sealGcode(sampleGcode(20000), kGcodePassPhrase, node).empty());
}

TEST_CASE("nonces of many seals are distinct" * doctest::test_suite("slow"))
{
    std::set<std::string> nonces;
    const std::string compressedOnce = sealGcode("", kGcodePassPhrase);
    for (int i = 0; i < 100000; ++i)
        nonces.insert(sealGcode("", kGcodePassPhrase).substr(4, 24));
    // The set drops duplicates, so one repeated nonce would make it smaller than the number of
    // seals.
    CHECK(nonces.size() == 100000);
    CHECK(compressedOnce.size() > kGcodeSealHeaderSize);
}
