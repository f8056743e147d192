/*
 * Checks vx::UpdateCRC32, which folds bytes into a state held by the caller. The state starts at
 * zero and holds the finished CRC after each call, so data may be fed in pieces of any size.
 */
#include "base/serial/crc32.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <cstring>
#include <string>

TEST_CASE("crc32: check value, in one call and in pieces")
{
    const char* text = "123456789";
    std::uint32_t whole = 0;
    vx::UpdateCRC32(whole, text, 9);
    CHECK(whole == 0xCBF43926u);

    std::uint32_t pieces = 0;
    vx::UpdateCRC32(pieces, text, 4);
    vx::UpdateCRC32(pieces, text + 4, 5);
    CHECK(pieces == 0xCBF43926u);

    // A zero or negative length must leave the state as it is.
    std::uint32_t untouched = 0x12345678u;
    vx::UpdateCRC32(untouched, text, 0);
    vx::UpdateCRC32(untouched, text, -3);
    CHECK(untouched == 0x12345678u);
}

TEST_CASE("crc32: value overloads feed little-endian bytes")
{
    std::uint32_t a = 0, b = 0;
    vx::UpdateCRC32(a, std::uint32_t{0x04030201u});
    vx::UpdateCRC32(b, "\x01\x02\x03\x04", 4);
    CHECK(a == b);

    double d = -2.5;
    unsigned char le[8];
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    // Shifting takes the low byte first whatever the byte order of the machine, so the expected
    // bytes do not depend on it.
    for (int i = 0; i < 8; ++i)
        le[i] = static_cast<unsigned char>(bits >> (8 * i));
    std::uint32_t c = 0, e = 0;
    vx::UpdateCRC32(c, d);
    vx::UpdateCRC32(e, le, 8);
    CHECK(c == e);
}

TEST_CASE("crc32: agrees with python zlib.crc32 on random data fed in random pieces")
{
    auto rng = tsupport::MakeRng();
    std::string data(200000, '\0');
    for (auto& ch : data)
        ch = static_cast<char>(rng());

    std::uint32_t state = 0;
    for (std::size_t at = 0; at < data.size();) {
        // A piece may be empty, which moves nothing and draws again; the minimum keeps the last
        // one inside the data.
        const std::size_t n = std::min<std::size_t>(rng() % 3000, data.size() - at);
        vx::UpdateCRC32(state, data.data() + at, static_cast<std::ptrdiff_t>(n));
        at += n;
    }
    auto r = tsupport::RunPython("import sys, zlib; print(zlib.crc32(sys.stdin.buffer.read()))", {}, data);
    REQUIRE(r.exitCode == 0);
    CHECK(std::to_string(state) + "\n" == r.out);
}
