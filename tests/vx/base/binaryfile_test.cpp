/*
 * Pins the binary format down from both ends: the exact bytes each typed write produces, and what
 * the matching reads give back. A writer collects bytes in a string that GetData hands out. A
 * reader is built over such a string and consumes it from front to back, so the reads in a test
 * must follow the order of the writes. Both sides carry a good() state that a failed read or a
 * closed writer turns off, and the failure cases show what happens to outputs and later calls.
 * Expected bytes are spelled in hex, and tags are also compared with Python's zlib.
 */
#include "base/serial/binaryfile.h"

#include "bytes_hex.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

TEST_CASE("binaryfile: byte form of each typed write")
{
    struct Case
    {
        const char* what;
        std::function<bool(vx::binary_file_writer&)> write;
        const char* hex;
    };
    const char c = 'A';
    // Numbers are stored low byte first: int16 -2 is 0xfffe and comes out as feff. A string
    // carries a four-byte length, so "hjasdfl" starts with 07000000, while WriteBytes adds none. A
    // tag is stored as four checksum bytes, not as text.
    const std::vector<Case> cases = {
        {"bool true", [](auto& w) { return w.WriteBool(true); }, "01"},
        {"bool false", [](auto& w) { return w.WriteBool(false); }, "00"},
        {"char", [&](auto& w) { return w.WriteChar(c); }, "41"},
        {"int16", [](auto& w) { return w.WriteInt16(-2); }, "feff"},
        {"int32", [](auto& w) { return w.WriteInt32(0x01020304); }, "04030201"},
        {"long low bytes", [](auto& w) { return w.WriteInt32(0x7766554433221100L); }, "00112233"},
        {"uint32", [](auto& w) { return w.WriteUInt32(0xFFFFFFFEu); }, "feffffff"},
        {"size_t", [](auto& w) { return w.WriteUInt32(std::size_t{5}); }, "05000000"},
        {"float", [](auto& w) { return w.WriteFloat(1.0f); }, "0000803f"},
        {"double", [](auto& w) { return w.WriteDouble(-2.0); }, "00000000000000c0"},
        {"string", [](auto& w) { return w.WriteString("hjasdfl"); }, "07000000686a617364666c"},
        {"empty string", [](auto& w) { return w.WriteString(""); }, "00000000"},
        {"empty tag", [](auto& w) { return w.WriteTag(""); }, "00000000"},
        {"null tag", [](auto& w) { return w.WriteTag(nullptr); }, "00000000"},
        {"tag 123456789", [](auto& w) { return w.WriteTag("123456789"); }, "2639f4cb"},
        {"bytes", [](auto& w) { return w.WriteBytes(3, "xyz"); }, "78797a"},
        {"int array",
         [](auto& w) {
             int v[] = {1, -1};
             return w.WriteInt32Array(2, v);
         },
         "01000000ffffffff"},
        {"long array",
         [](auto& w) {
             // Elements keep their low 32 bits. Bit 33 lies above those, so the second value is
             // stored as zero, while -1 stays ffffffff.
             long v[] = {-1L, 1L << 33};
             return w.WriteInt32Array(2, v);
         },
         "ffffffff00000000"},
        {"uint array",
         [](auto& w) {
             unsigned v[] = {2u};
             return w.WriteUInt32Array(1, v);
         },
         "02000000"},
        {"ulong array",
         [](auto& w) {
             unsigned long v[] = {3ul};
             return w.WriteUInt32Array(1, v);
         },
         "03000000"},
        {"float array",
         [](auto& w) {
             float v[] = {2.0f};
             return w.WriteFloatArray(1, v);
         },
         "00000040"},
        {"double array",
         [](auto& w) {
             double v[] = {1.0};
             return w.WriteDoubleArray(1, v);
         },
         "000000000000f03f"},
    };
    for (const auto& tc : cases) {
        CAPTURE(tc.what);
        vx::binary_file_writer_string w;
        CHECK(tc.write(w));
        CHECK(HexOf(w.GetData()) == tc.hex);
    }
}

TEST_CASE("binaryfile: chunk tags are python's zlib.crc32 of the name")
{
    // The table serves twice, as the tags to write and as the candidates for ReadTagIndex, so its
    // order decides the expected index 2 for "a".
    const char* names[] = {"COMPONENT1", "HeightmapShape", "a", ""};
    vx::binary_file_writer_string w;
    for (const char* n : names)
        CHECK(w.WriteTag(n));
    auto r = tsupport::RunPython(
        "import sys, zlib, struct\n"
        "names = [b'COMPONENT1', b'HeightmapShape', b'a', b'']\n"
        "sys.stdout.write(''.join(struct.pack('<I', zlib.crc32(n)).hex() for n in names))\n");
    REQUIRE(r.exitCode == 0);
    CHECK(HexOf(w.GetData()) == r.out);

    vx::binary_file_reader_string in(w.GetData());
    CHECK(in.ExpectTag("COMPONENT1"));
    // A mismatch still consumes the four bytes of the HeightmapShape tag and leaves the reader
    // usable, which is why the next call finds "a".
    CHECK_FALSE(in.ExpectTag("COMPONENT2"));
    CHECK(in.ReadTagIndex(names, 4) == 2);
    // With no candidates the call still uses up the last tag, that of the empty name, so the call
    // after it has nothing left to read.
    CHECK(in.ReadTagIndex(names, 0) == -1);
    CHECK(in.ReadTagIndex(names, 4) == -1); // short read at the end
}

TEST_CASE("binaryfile: a chunk reads back as written")
{
    vx::binary_file_writer_string w;
    int ints[] = {INT_MIN, 0, INT_MAX};
    long longs[] = {-5L, 6L};
    double doubles[] = {1.5, -0.0, 1e300};
    bool ok = w.WriteTag("HeightmapShape") && w.WriteInt32(1) && w.WriteBool(true) && w.WriteInt16(-300) &&
              w.WriteUInt32(4000000000u) && w.WriteFloat(0.25f) && w.WriteDouble(3.5) &&
              w.WriteString("name") && w.WriteInt32Array(3, ints) && w.WriteInt32Array(2, longs) &&
              w.WriteDoubleArray(3, doubles) && w.WriteInt32(7) && w.WriteString("");
    REQUIRE(ok);

    vx::binary_file_reader_string r(w.GetData());
    // ReadIndexOf returns the position in this table, not the stored value. The 1 written after
    // the tag sits at position 1, so the two agree here.
    const int versions[] = {0, 1, 2};
    bool b = false;
    std::int16_t i16 = 0;
    unsigned u = 0;
    float f = 0;
    double d = 0;
    // Starts non-empty, so the later check proves that reading an empty string clears the target.
    std::string s, last = "x";
    int ints2[3] = {};
    long longs2[2] = {};
    double doubles2[3] = {};
    CHECK(r.ExpectTag("HeightmapShape"));
    CHECK(r.ReadIndexOf(versions, 3) == 1);
    CHECK(r.ReadBool(b));
    CHECK(r.ReadInt16(i16));
    CHECK(r.ReadUInt32(u));
    CHECK(r.ReadFloat(f));
    CHECK(r.ReadDouble(d));
    CHECK(r.ReadString(s));
    CHECK(r.ReadInt32Array(3, ints2));
    CHECK(r.ReadInt32Array(2, longs2));
    CHECK(r.ReadDoubleArray(3, doubles2));
    CHECK(r.ExpectInt32(7));
    // An empty string stored last reads back; only the read after it fails.
    CHECK(r.ReadString(last));
    CHECK(r.good());
    int more = 0;
    CHECK_FALSE(r.ReadInt32(more));
    CHECK_FALSE(r.good());

    CHECK(b);
    CHECK(i16 == -300);
    CHECK(u == 4000000000u);
    CHECK(f == 0.25f);
    CHECK(d == 3.5);
    CHECK(s == "name");
    CHECK(last.empty());
    CHECK(std::vector<int>(ints2, ints2 + 3) == std::vector<int>(ints, ints + 3));
    // Just four bytes were stored for this long, so -5 comes back right only if the sign is
    // extended.
    CHECK(longs2[0] == -5L);
    CHECK(longs2[1] == 6L);
    CHECK(doubles2[2] == 1e300);

    // Close rewinds: everything reads again from the start.
    r.Close();
    // The failed read had turned good() off, so Close must restore the state as well as the
    // position.
    CHECK(r.good());
    CHECK(r.ExpectTag("HeightmapShape"));
}

TEST_CASE("binaryfile: boolean forms")
{
    struct Case
    {
        unsigned char byte;
        bool plain;
        bool signedByte;
    };
    // The same byte is read in two ways. ReadBool takes each nonzero row as true, while
    // ReadCharBool wants a positive signed char: 127 is true, but 128 is -128 as a signed char and
    // gives false.
    const Case cases[] = {
        {0, false, false}, {1, true, true}, {127, true, true}, {128, true, false}, {255, true, false},
    };
    for (const auto& tc : cases) {
        CAPTURE(int(tc.byte));
        // Two copies of the byte, one for each form, so that the third read below meets the end of
        // the data.
        const std::string data(2, static_cast<char>(tc.byte));
        vx::binary_file_reader_string r(data);
        bool a = !tc.plain, b = !tc.signedByte;
        CHECK(r.ReadBool(a));
        CHECK(r.ReadCharBool(b));
        CHECK(a == tc.plain);
        CHECK(b == tc.signedByte);
        bool c = true;
        CHECK_FALSE(r.ReadCharBool(c));
        // On failure ReadCharBool sets its output to false, whereas ReadBool on an empty reader
        // leaves its output alone.
        CHECK_FALSE(c);
    }
}

TEST_CASE("binaryfile: failures")
{
    SUBCASE("a closed writer writes nothing")
    {
        vx::binary_file_writer_string w;
        // Closing a writer ends it for good in this test, unlike a reader, where Close starts
        // over.
        w.Close();
        CHECK_FALSE(w.good());
        CHECK_FALSE(w.WriteInt32(1));
        CHECK_FALSE(w.WriteString("abc"));
        CHECK_FALSE(w.WriteTag("COMPONENT1"));
        CHECK(w.GetData().empty());
    }
    SUBCASE("a string length beyond the data fails without allocating it")
    {
        // The length reads as 0x7fffffff with three characters behind it. The literal is split
        // because a, b and c are hex digits and would otherwise be taken into the escape.
        std::string data("\xff\xff\xff\x7f"
                         "abc",
                         7);
        vx::binary_file_reader_string r(data);
        std::string s;
        CHECK_FALSE(r.ReadString(s));
        CHECK(s.capacity() < 1024 * 1024);
        CHECK_FALSE(r.good());
    }
    SUBCASE("a short read fills what remains and refuses every later read")
    {
        vx::binary_file_reader_string r(std::string("\x01\x02", 2));
        int v = 99;
        CHECK_FALSE(r.ReadInt32(v));
        CHECK(v == 99);
        char ch = 0;
        // The failed four-byte read ends the reader: even a single byte is refused, and
        // ReadIndexOf reports the failure as -1.
        CHECK_FALSE(r.ReadChar(ch));
        CHECK(r.ReadIndexOf(&v, 1) == -1);
    }
    SUBCASE("the empty reader is refused at its first read")
    {
        vx::binary_file_reader_string r(std::vector<char>{});
        bool b = true;
        CHECK_FALSE(r.ReadBool(b));
        CHECK(b);
        CHECK_FALSE(r.good());
    }
}
