/*
 * Exercises vx::binary_file, which writes and reads typed values in a disk file or a memory buffer
 * and keeps a CRC over them. WriteRecord and ReadRecord mirror each other, so a value added to one
 * must be added to the other at the same place, ahead of the CRC. The record is written to disk,
 * confirmed by Python, then read back from memory after each one-bit change and each truncation.
 * The other cases cover calls in the wrong mode, reuse of one object, and wide strings stored as
 * UTF-16.
 */
#include "base/serial/binaryfilecrc.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <string>

namespace {

// A small tool-file-like record: values of every kind, then the trailing CRC.
bool WriteRecord(vx::binary_file& f)
{
    const int ints[] = {1, -2, 3};
    const double doubles[] = {0.5, -1e-9};
    // The chain runs left to right and stops at the first failure. WriteCRC stands last because
    // the sum covers the bytes written before it.
    return f.WriteInt32(1) && f.WriteString("hjasdfl") && f.WriteBool(true) && f.WriteInt16(-7) &&
           f.WriteUInt32(std::size_t{42}) && f.WriteFloat(1.25f) && f.WriteDouble(6.35) &&
           f.WriteWString(L"Fr\u00e4se \U0001F600") && f.WriteInt32Array(3, ints) &&
           f.WriteDoubleArray(2, doubles) && f.WriteString("") && f.WriteCRC();
}

// Reads the record back; true only when every value matches and the CRC checks.
bool ReadRecord(vx::binary_file& f)
{
    int i = 0;
    std::string s, empty = "x";
    bool b = false;
    std::int16_t i16 = 0;
    unsigned u = 0;
    float fl = 0;
    double d = 0;
    std::wstring w;
    int ints[3] = {};
    double doubles[2] = {};
    // CheckCRC needs the position right behind the last value, so a failed read returns here
    // before it is reached.
    if (!(f.ReadInt32(i) && f.ReadString(s) && f.ReadBool(b) && f.ReadInt16(i16) && f.ReadUInt32(u) &&
          f.ReadFloat(fl) && f.ReadDouble(d) && f.ReadWString(w) && f.ReadInt32Array(3, ints) &&
          f.ReadDoubleArray(2, doubles) && f.ReadString(empty)))
        return false;
    // Exact comparison of floating values is right, since their bits are stored unchanged. Some
    // array elements are not compared, so a change in those is left to CheckCRC.
    const bool same = i == 1 && s == "hjasdfl" && b && i16 == -7 && u == 42 && fl == 1.25f && d == 6.35 &&
                      w == L"Fr\u00e4se \U0001F600" && ints[1] == -2 && doubles[1] == -1e-9 && empty.empty();
    return f.CheckCRC() && same;
}

} // namespace

TEST_CASE("binaryfilecrc: in-memory bytes of an int and a string")
{
    vx::binary_file f;
    f.OpenMemoryWrite(16);
    CHECK(f.WriteInt32(1));
    CHECK(f.WriteString("hjasdfl"));
    // The count 15 is 4 for the int, 4 for the length and 7 characters. It must be given because
    // the literal contains zero bytes. The buffer has the size written, not the 16 passed at
    // opening.
    CHECK(f.GetBuffer() == std::string("\x01\0\0\0\x07\0\0\0hjasdfl", 15));

    vx::binary_file r;
    r.OpenMemory(f.GetBuffer());
    int i = 0;
    std::string s;
    CHECK(r.ReadInt32(i));
    CHECK(r.ReadString(s));
    CHECK(i == 1);
    CHECK(s == "hjasdfl");
    // At the end of the data one more byte is too many, but asking for zero bytes still succeeds.
    CHECK_FALSE(r.CanRead(1));
    CHECK(r.CanRead(0));
}

TEST_CASE("binaryfilecrc: a file with a trailing CRC passes an independent check and fails after any flip")
{
    tsupport::TempDir dir;
    const std::string path = dir.file("tool.bin");
    {
        vx::binary_file f;
        // Opens by wide path here and by narrow path for the read below, so both overloads are
        // used.
        REQUIRE(f.Open(std::wstring(path.begin(), path.end()), true));
        CHECK(WriteRecord(f));
        // The file must be closed before its bytes are read back and handed to Python.
        CHECK(f.Close());
    }
    const std::string bytes = tsupport::ReadBytes(path);
    auto py = tsupport::RunPython("import sys, zlib, struct\n"
                                  "d = open(sys.argv[1], 'rb').read()\n"
                                  "print(zlib.crc32(d[:-4]) == struct.unpack('<I', d[-4:])[0])\n",
                                  {path});
    REQUIRE(py.exitCode == 0);
    CHECK(py.out == "True\n");

    {
        vx::binary_file f;
        REQUIRE(f.Open(path, false));
        CHECK(ReadRecord(f));
    }
    // The same bytes from memory, then every single-byte change, the CRC bytes included.
    vx::binary_file m;
    m.OpenMemory(bytes);
    CHECK(ReadRecord(m));
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string damaged = bytes;
        // Flips the lowest bit. In a length byte this can make a read fail before the CRC is
        // reached, in a value byte the comparison or the CRC fails; either way ReadRecord returns
        // false.
        damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
        m.OpenMemory(damaged);
        CHECK_MESSAGE(!ReadRecord(m), "flipped byte " << at);
    }
    // The last four lengths cut into the CRC itself. All values are still intact there, so
    // CheckCRC has to notice.
    for (std::size_t len = 0; len < bytes.size(); ++len) {
        m.OpenMemory(bytes.substr(0, len));
        CHECK_MESSAGE(!ReadRecord(m), "truncated to " << len);
    }
}

TEST_CASE("binaryfilecrc: opening and mode failures")
{
    tsupport::TempDir dir;
    const std::string path = dir.file("a.bin");
    tsupport::WriteBytes(path, "abcd");

    vx::binary_file f;
    CHECK_FALSE(f.IsOpen());
    CHECK_FALSE(f.WriteInt32(1)); // nothing open
    int v = 0;
    CHECK_FALSE(f.ReadInt32(v));

    REQUIRE(f.Open(path, false));
    CHECK(f.IsOpen());
    CHECK_FALSE(f.WriteInt32(1)); // opened for reading
    CHECK(f.Close());
    // The refused write and the close have left the file's content as it was.
    CHECK(tsupport::ReadBytes(path) == "abcd");

    CHECK_FALSE(f.Open(dir.file("missing/x.bin"), true));
    CHECK_FALSE(f.IsOpen());

    // A failed open after memory mode does not leave the old buffer readable.
    f.OpenMemory("abcd");
    CHECK(f.IsOpen());
    CHECK_FALSE(f.Open(dir.file("missing.bin"), false));
    CHECK_FALSE(f.IsOpen());
    CHECK_FALSE(f.ReadInt32(v));
}

TEST_CASE("binaryfilecrc: memory reuse starts empty with a fresh CRC")
{
    vx::binary_file f;
    f.OpenMemory("leftover bytes");
    std::string s;
    // The first four characters, "left", are taken as a length of about 1.95 billion.
    CHECK_FALSE(f.ReadString(s)); // a length far beyond the data
    f.OpenMemoryWrite(-5);
    CHECK(f.WriteInt32(9));
    CHECK(f.WriteCRC());
    // Four bytes for the int and four for the CRC: nothing of the old buffer remains, and the
    // negative size passed at opening does no harm.
    CHECK(f.GetBuffer().size() == 8u);

    vx::binary_file r;
    r.OpenMemory(f.GetBuffer());
    int v = 0;
    CHECK(r.ReadInt32(v));
    CHECK(r.CheckCRC());
}

TEST_CASE("binaryfilecrc: strings and wide strings")
{
    struct Case
    {
        const char* what;
        std::wstring text;
        std::string units; // the stored UTF-16LE units after the 4-byte count
    };
    // U+1F600 needs two units: less 0x10000 it is 0xF600, whose upper ten bits 0x3D give D83D and
    // lower ten bits 0x200 give DE00, stored as 3d d8 00 de. A lone surrogate is kept as it is.
    const Case cases[] = {
        {"empty", L"", std::string()},
        {"ascii", L"ab", std::string("a\0b\0", 4)},
        {"bmp", L"\u00e4\u20ac", std::string("\xe4\0\xac\x20", 4)},
        {"above U+FFFF", L"\U0001F600", std::string("\x3d\xd8\x00\xde", 4)},
        {"highest", L"\U0010FFFF", std::string("\xff\xdb\xff\xdf", 4)},
        {"lone surrogate", std::wstring(1, 0xD800), std::string("\x00\xd8", 2)},
    };
    for (const auto& tc : cases) {
        CAPTURE(tc.what);
        vx::binary_file f;
        f.OpenMemoryWrite(0);
        CHECK(f.WriteWString(tc.text));
        const std::string& b = f.GetBuffer();
        REQUIRE(b.size() == 4 + tc.units.size());
        // The count is in 16-bit units, neither bytes nor characters, so the one character above
        // U+FFFF counts as 2. One byte is enough to look at for counts this small.
        CHECK(static_cast<unsigned char>(b[0]) == tc.units.size() / 2);
        CHECK(b.substr(4) == tc.units);

        vx::binary_file r;
        r.OpenMemory(b);
        std::wstring back = L"x";
        CHECK(r.ReadWString(back));
        CHECK(back == tc.text);
    }

    // Beyond any code point: stored as "?".
    vx::binary_file f;
    f.OpenMemoryWrite(0);
    CHECK(f.WriteWString(std::wstring(1, static_cast<wchar_t>(0x110000))));
    vx::binary_file r;
    r.OpenMemory(f.GetBuffer());
    std::wstring back;
    CHECK(r.ReadWString(back));
    CHECK(back == L"?");

    // Stored lengths beyond the data fail without allocating for them.
    for (const char* len : {"\x00\x00\x00\x80", "\xff\xff\xff\xff", "\x05\x00\x00\x00"}) {
        vx::binary_file t;
        t.OpenMemory(std::string(len, 4) + "ab");
        std::string s;
        std::wstring w;
        CHECK_FALSE(t.ReadString(s));
        t.OpenMemory(std::string(len, 4) + "ab");
        CHECK_FALSE(t.ReadWString(w));
    }
}
