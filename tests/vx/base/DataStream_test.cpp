/*
 * Writes values through a binary writer into a string stream and reads them back in the same
 * order, with a running checksum and marker values to detect damage. The later cases alter the
 * stored bytes or read too far and expect the reader to report it.
 */
#include "base/serial/DataStream.h"

#include <doctest/doctest.h>

#include <sstream>
#include <string>

TEST_CASE("DataStream: values, checksum and verify round trip over a string stream")
{
    std::stringstream ss;
    vx::binary_writer<std::stringstream> w(ss);
    w << 1 << 2.345 << std::string("hjasdfl");
    w.checksum();
    w.verify(12345);
    // int 4 + double 8 + length 8 + 7 characters + checksum 8 + verify 4
    CHECK(ss.str().size() == 39u);
    // Offset 12 follows the int and the double: the length 7 as 8 bytes, lowest first.
    CHECK(ss.str().substr(12, 8) == std::string("\x07\0\0\0\0\0\0\0", 8));

    vx::binary_reader<std::stringstream> r(ss);
    int i = 0;
    double d = 0;
    std::string s;
    r >> i >> d >> s;
    CHECK(i == 1);
    CHECK(d == 2.345);
    CHECK(s == "hjasdfl");
    CHECK(r.checksum());
    CHECK(r.ok());
    CHECK(r.verify(12345));
}

TEST_CASE("DataStream: damage is reported")
{
    std::stringstream src;
    vx::binary_writer<std::stringstream> w(src);
    w << 7 << std::string("payload");
    w.checksum();
    const std::string bytes = src.str();

    SUBCASE("a changed byte fails the checksum")
    {
        // Covers the stored checksum's own bytes as well. Damage to the length may already end the
        // read early, hence ok() or checksum().
        for (std::size_t at = 0; at < bytes.size(); ++at) {
            std::string damaged = bytes;
            damaged[at] = static_cast<char>(damaged[at] ^ 1);
            std::stringstream ss(damaged);
            vx::binary_reader<std::stringstream> r(ss);
            int i = 0;
            std::string s;
            r >> i >> s;
            CHECK_MESSAGE(!(r.ok() && r.checksum()), "flipped byte " << at);
        }
    }
    SUBCASE("a huge stored length ends at the end of the data")
    {
        std::string damaged = bytes;
        // The length becomes 0x7f00000000000007, far beyond the data, so the string must grow with
        // what is really there.
        damaged[4 + 7] = '\x7f'; // top byte of the 8-byte string length
        std::stringstream ss(damaged);
        vx::binary_reader<std::stringstream> r(ss);
        int i = 0;
        std::string s;
        r >> i >> s;
        CHECK_FALSE(r.ok());
        CHECK(s.size() < bytes.size());
    }
    SUBCASE("verify with another value or past the end is false")
    {
        std::stringstream ss;
        vx::binary_writer<std::stringstream> w2(ss);
        w2.verify(1);
        vx::binary_reader<std::stringstream> r(ss);
        // This uses up the only 4 bytes, so the next verify fails even with the right value and
        // ok() turns false.
        CHECK_FALSE(r.verify(2));
        CHECK_FALSE(r.verify(1));
        CHECK_FALSE(r.ok());
    }
}
