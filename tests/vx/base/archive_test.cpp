/*
 * Pins down the byte layout of the buffer archives and how reading behaves on damaged or short
 * input. Values go through archive_buffer_out and come back through archive_buffer_in in the same
 * order and with matching widths, since the bytes carry no type marks. A record may end with a CRC
 * over the bytes before it, which is checked once the values have been read. A failed read shows
 * in its return value or in good().
 */
#include "base/serial/archive.h"

#include "base/serial/crc32.h"
#include "bytes_hex.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <string>

TEST_CASE("archive: byte forms of the buffer writer")
{
    // Numbers are stored low byte first, so the low half of the unsigned long, 0x55667788, appears
    // as 88776655.
    vx::archive_buffer_out out;
    out << 1.0 << 2.5f << 0x1122334455667788UL << 7U << -2L << static_cast<unsigned char>(0xAB) << true
        << false;
    CHECK(HexOf(out.GetBuffer()) == "000000000000f03f"   // double 1.0
                                    "00002040"           // float 2.5
                                    "88776655"           // unsigned long: low 4 bytes
                                    "07000000"           // unsigned int
                                    "feffffff"           // long -2
                                    "ab"                 // unsigned char
                                    "0100000000000000"); // bools as 4 bytes
}

TEST_CASE("archive: stream operator and WriteString give the same string bytes")
{
    // The explicit length keeps the embedded zero byte, which must count towards the stored length
    // of 5 and not end the text.
    const std::string text("ab\0cd", 5);
    vx::archive_buffer_out a, b;
    a << text;
    CHECK(b.WriteString(text));
    CHECK(a.GetBuffer() == b.GetBuffer());
    CHECK(HexOf(a.GetBuffer()) == "050000006162006364");
}

TEST_CASE("archive: values read back and the record CRC checks")
{
    vx::archive_buffer_out out;
    // 4000000000 does not fit a signed 32-bit value and -123456 is negative, so a wrong sign
    // extension of the four stored bytes would show on reading.
    out << 3.25 << -1.5f << 4000000000UL << 9U << -123456L << static_cast<unsigned char>('z') << true
        << std::string("mesh") << std::string();
    out.WriteCRC();
    const std::string bytes = out.GetBuffer();

    vx::archive_buffer_in in(bytes);
    double d = 0;
    float f = 0;
    unsigned long ul = 0;
    unsigned int ui = 0;
    long l = 0;
    char c = 0;
    bool flag = false;
    // Filled beforehand so that a read which leaves its target untouched is noticed.
    std::string s1 = "x", s2 = "not cleared";
    in >> d >> f >> ul >> ui >> l >> c >> flag >> s1 >> s2;
    CHECK(in.good());
    CHECK(d == 3.25);
    CHECK(f == -1.5f);
    CHECK(ul == 4000000000UL);
    CHECK(ui == 9U);
    CHECK(l == -123456L);
    CHECK(c == 'z');
    CHECK(flag);
    CHECK(s1 == "mesh");
    CHECK(s2.empty()); // an empty string stored last reads back and the archive stays good
    // The read position must stand right at the stored CRC, so this follows the last value.
    CHECK(in.CheckCRC());
    CHECK(in.good());

    // Any changed byte before the stored CRC makes the check fail; the CRC bytes themselves too.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::string damaged = bytes;
        // Flips one bit. In a length byte this can make the read itself fail: 4 becomes 36, more
        // than remains. That is why either good() or CheckCRC() may report the damage.
        damaged[i] = static_cast<char>(damaged[i] ^ 0x20);
        vx::archive_buffer_in bad(damaged);
        bad >> d >> f >> ul >> ui >> l >> c >> flag >> s1 >> s2;
        CHECK_MESSAGE(!(bad.good() && bad.CheckCRC()), "flipped byte " << i);
    }
}

TEST_CASE("archive: WriteCRC stores the CRC of the bytes before it")
{
    vx::archive_buffer_out out;
    out << 42L;
    out.WriteCRC();
    std::uint32_t crc = 0;
    // The long takes four bytes, so the CRC covers those and the buffer holds eight in total.
    vx::UpdateCRC32(crc, out.GetBuffer().data(), 4);
    const std::string& b = out.GetBuffer();
    REQUIRE(b.size() == 8);
    // Put together low byte first, whatever the host's byte order. The casts stop a negative char
    // from spreading its sign bits, and the top byte is widened before the shift to stay out of
    // int's sign bit.
    const std::uint32_t stored = static_cast<unsigned char>(b[4]) | static_cast<unsigned char>(b[5]) << 8 |
                                 static_cast<unsigned char>(b[6]) << 16 |
                                 static_cast<std::uint32_t>(static_cast<unsigned char>(b[7])) << 24;
    CHECK(stored == crc);
}

TEST_CASE("archive: short reads")
{
    SUBCASE("empty input is good until the first read")
    {
        // The braces matter: with std::string() this line would declare a function.
        vx::archive_buffer_in in(std::string{});
        CHECK(in.good());
        char c = 'q';
        CHECK_FALSE(in.Read(c));
        CHECK_FALSE(in.good());
        CHECK(c == 'q');
    }
    SUBCASE("a read past the end copies what remains and later reads copy nothing")
    {
        vx::archive_buffer_in in("abc", 3);
        char buf[5] = {'-', '-', '-', '-', '-'};
        CHECK_FALSE(in.Read(5, buf));
        CHECK(std::string(buf, 5) == "abc--");
        char c = '-';
        CHECK_FALSE(in.Read(c));
        CHECK(c == '-');
    }
    SUBCASE("a string length beyond the data fails without a huge allocation")
    {
        // 0xFFFFFFF0 claimed, three bytes present: read as "too long", not as a negative length.
        const std::string bytes("\xf0\xff\xff\xff"
                                "abc",
                                7);
        // The operator may leave some text behind, but no more than 64 KiB of the claimed
        // 4294967280 bytes.
        vx::archive_buffer_in viaOperator(bytes);
        std::string s;
        viaOperator >> s;
        CHECK_FALSE(viaOperator.good());
        CHECK(s.size() <= 64 * 1024);

        // A fresh reader is needed because the first one has already failed.
        vx::archive_buffer_in viaSlot(bytes);
        CHECK_FALSE(viaSlot.ReadString(s));
        CHECK_FALSE(viaSlot.good());
    }
    SUBCASE("a truncated CRC fails")
    {
        vx::archive_buffer_out out;
        out << 5L;
        out.WriteCRC();
        const std::string b = out.GetBuffer();
        // Leaves the whole value and three of the four CRC bytes, so the value reads well and only
        // the check fails.
        vx::archive_buffer_in in(b.data(), b.size() - 1);
        long v = 0;
        in >> v;
        CHECK(in.good());
        CHECK_FALSE(in.CheckCRC());
    }
}
