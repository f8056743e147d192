// Outside judges of what the built-in start-up cases expect: Python's zlib reads the compressed
// writer's bytes, binascii's CRC-32 equals the typed stream's stored checksum, and GNU units
// agrees with the two lengths the expression case sums.

#include "testsupport.h"

#include "base/Expression.h"
#include "base/serial/BinaryfileCompressed.h"
#include "base/serial/DataStream.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <sstream>
#include <string>

TEST_CASE("The compressed writer's bytes are a zlib stream at level 9 that Python inflates")
{
    std::string payload;
    // Each letter stands seven times, so byte 7 is the first 'B'; the Python line rebuilds the
    // same pattern from 65 + (i // 7) % 26.
    for (int i = 0; i < 200000; ++i)
        payload.push_back(char('A' + (i / 7) % 26));
    vx::binary_file_writer_compressed writer;
    REQUIRE(writer.WriteString(payload));
    const std::string bytes = writer.GetData();
    REQUIRE(bytes.size() > 2);
    // These two bytes are the zlib header, and the second one carries the compression level class.
    CHECK(static_cast<unsigned char>(bytes[0]) == 0x78);
    CHECK(static_cast<unsigned char>(bytes[1]) == 0xDA);
    const auto r =
        tsupport::RunPython("import sys, zlib, struct\n"
                            "d = zlib.decompress(sys.stdin.buffer.read())\n"
                            "n = struct.unpack('<I', d[:4])[0]\n"
                            "print(n, d[4:4 + n] == bytes((65 + (i // 7) % 26) for i in range(n)))\n",
                            {}, bytes);
    INFO(r.err);
    CHECK(r.out == "200000 True\n");
}

TEST_CASE("The typed stream stores the CRC-32 of its first 27 bytes, as binascii computes it")
{
    std::stringstream out;
    vx::binary_writer<std::stringstream> w(out);
    w << 1;
    w << 2.345;
    w << std::string("hjasdfl");
    w.checksum();
    w.verify(12345);
    const std::string bytes = out.str();
    // 4 bytes of int, 8 of double, 8 of string length and 7 of text make the 27 summed bytes; 8 of
    // checksum and 4 of the last int bring it to 39.
    REQUIRE(bytes.size() == 39);
    const auto r = tsupport::RunPython(
        "import sys, struct, binascii\n"
        "d = sys.stdin.buffer.read()\n"
        "print(struct.unpack('<Q', d[27:35])[0] == binascii.crc32(d[:27]),\n"
        "      struct.unpack('<idQ', d[:20]), d[20:27], struct.unpack('<i', d[35:])[0])\n",
        {}, bytes);
    INFO(r.err);
    CHECK(r.out == "True (1, 2.345, 7) b'hjasdfl' 12345\n");
}

TEST_CASE("GNU units agrees with the lengths of the expression case")
{
    for (const char* text : {"1 in+2mm", "-1 in+2mm"}) {
        INFO(std::string(text));
        ExpressionContext ctx;
        double val = 0.0;
        std::string err;
        REQUIRE(ctx.evaluate(text, val, err));
        // The minus belongs to the inch term alone: the results are 27.4 mm and -25.4 + 2 = -23.4
        // mm, not -27.4.
        const std::string expression = text[0] == '-' ? "-1 inch + 2 mm" : "1 inch + 2 mm";
        // The "--" ends the options, so an expression that starts with a minus is not read as one.
        const auto r = tsupport::RunProgram("/usr/bin/units", {"-t", "--", expression, "mm"});
        INFO(r.err);
        REQUIRE(r.exitCode == 0);
        CHECK(val == doctest::Approx(std::stod(r.out)).epsilon(1e-12));
    }
}
