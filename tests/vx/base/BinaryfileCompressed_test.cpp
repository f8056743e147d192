/*
 * Checks a compressing binary writer and its reader against two references: a plain string writer
 * that receives the same calls, and Python's zlib, which must unpack the stream to the same bytes.
 * The early cases cover data of many sizes, flushing, closing and empty streams. The later ones
 * give the reader an output limit, bytes that are not zlib, and randomly damaged chunks.
 * Throughout, a clean end of data and a broken stream are told apart by good(), since both make a
 * read come up short.
 */
#include "base/serial/BinaryfileCompressed.h"

#include "base/serial/archive.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <cstdint>

#include <random>
#include <string>
#include <vector>

namespace {

// Makes the same random calls on every writer until each holds exactly size bytes: raw runs of
// random length (noise and repeats, so deflate has something to find) and typed values.
void WriteRandomPieces(std::mt19937_64& rng, std::size_t size,
                       const std::vector<vx::binary_file_writer*>& writers)
{
    std::string run;
    std::size_t written = 0;
    // Values are drawn before this is called, so each writer gets the same ones. A failed write
    // stops the test case, as the writers' contents would no longer match.
    auto all = [&](auto&& write) {
        for (auto* w : writers)
            REQUIRE(write(*w));
    };
    while (written < size) {
        const std::size_t left = size - written;
        // With fewer than 16 bytes left only raw runs are used, because they can be cut to fit.
        // The largest typed piece is a string of 4 + 11 = 15 bytes, so from 16 on no kind can
        // overshoot size.
        const int kind = left < 16 ? 0 : static_cast<int>(rng() % 5);
        if (kind == 0) {
            // One raw run in eight may reach almost 300000 bytes, the others stay below 70000. A
            // run may also be empty; the loop then simply draws again.
            const std::size_t cap = rng() % 8 == 0 ? 300000 : 70000;
            const std::size_t n = std::min<std::size_t>(left, rng() % cap);
            run.resize(n);
            const bool noise = rng() % 2 == 0;
            const auto fill = static_cast<char>(rng());
            for (auto& c : run)
                c = noise ? static_cast<char>(rng()) : fill;
            all([&](vx::binary_file_writer& w) { return w.WriteBytes(run.size(), run.data()); });
            written += n;
        } else if (kind == 1) {
            const auto v = static_cast<int>(rng());
            all([&](vx::binary_file_writer& w) { return w.WriteInt32(v); });
            written += 4;
        } else if (kind == 2) {
            const double v = static_cast<double>(rng() % 100000) / 7.0;
            all([&](vx::binary_file_writer& w) { return w.WriteDouble(v); });
            written += 8;
        } else if (kind == 3) {
            // At least 16 bytes are left here, so left - 4 cannot wrap around. The 4 bytes are the
            // stored length.
            const std::string s(std::min<std::size_t>(left - 4, rng() % 12), 'k');
            all([&](vx::binary_file_writer& w) { return w.WriteString(s); });
            written += 4 + s.size();
        } else {
            // A tag takes 4 bytes whatever the length of its text.
            all([&](vx::binary_file_writer& w) { return w.WriteTag("COMPONENT1"); });
            written += 4;
        }
    }
}

// Everything a reader gives in random piece sizes, up to the end of its data.
std::string ReadAllInPieces(std::mt19937_64& rng, vx::binary_file_reader& r)
{
    std::string out;
    std::string piece;
    for (;;) {
        // At least one byte is asked for, so each round either makes progress or ends the loop.
        piece.resize(1 + rng() % 90000);
        const std::size_t n = r.Read(piece.size(), piece.data());
        out.append(piece.data(), n);
        // A short read means the end of the data or a failure; the caller tells them apart with
        // good().
        if (n < piece.size())
            return out;
    }
}

// Python's zlib decompresses the stream to exactly the plain bytes.
void CheckWithPython(const std::string& compressed, const std::string& plain)
{
    tsupport::TempDir dir;
    tsupport::WriteBytes(dir.file("c.bin"), compressed);
    tsupport::WriteBytes(dir.file("p.bin"), plain);
    auto r = tsupport::RunPython("import sys, zlib\n"
                                 "c = open(sys.argv[1], 'rb').read()\n"
                                 "p = open(sys.argv[2], 'rb').read()\n"
                                 "d = zlib.decompressobj()\n"
                                 "out = d.decompress(c) + d.flush()\n"
                                 "print(out == p, d.eof, len(d.unused_data))\n",
                                 {dir.file("c.bin"), dir.file("p.bin")});
    REQUIRE(r.exitCode == 0);
    // The three results say that the bytes are equal, that the stream's end was reached, and that
    // nothing follows it.
    CHECK(r.out == "True True 0\n");
}

} // namespace

TEST_CASE("BinaryfileCompressed: random pieces of many sizes match the plain writer through python's zlib")
{
    auto rng = tsupport::MakeRng();
    // 0 and 1 test the smallest streams, 32768 and 65536 end exactly on a block boundary, and the
    // largest needs many rounds of input and output.
    const std::size_t sizes[] = {0, 1, 1000, 5000, 32768, 65536, 250000, 1000000, 2000000, 20000000};
    for (std::size_t size : sizes) {
        CAPTURE(size);
        vx::binary_file_writer_string plain;
        vx::binary_file_writer_compressed packed;
        WriteRandomPieces(rng, size, {&plain, &packed});
        // Called before good() is checked, so a failure while the stream is being finished is
        // caught too.
        const std::string& z = packed.GetData();
        REQUIRE(packed.good());
        REQUIRE(plain.GetData().size() == size);
        // Even without data there is a two-byte header.
        REQUIRE(z.size() >= 2);
        CHECK(static_cast<unsigned char>(z[0]) == 0x78);
        CHECK(static_cast<unsigned char>(z[1]) == 0xDA); // best compression
        CheckWithPython(z, plain.GetData());

        // The pieces read have nothing to do with the pieces written, so the reader must not
        // depend on where one write ended.
        vx::binary_file_reader_compressed reader(z);
        CHECK(ReadAllInPieces(rng, reader) == plain.GetData());
        CHECK(reader.good());
    }
}

TEST_CASE("BinaryfileCompressed: whole staging blocks and explicit flushes")
{
    for (std::size_t size : {std::size_t{32768}, std::size_t{3 * 32768}}) {
        CAPTURE(size);
        std::string data(size, '\0');
        // The pattern repeats every 251 bytes, which does not divide 32768. The second block
        // therefore starts at another point of the pattern, and a swapped or repeated block would
        // be noticed.
        for (std::size_t i = 0; i < size; ++i)
            data[i] = static_cast<char>(i * 7 % 251);
        vx::binary_file_writer_compressed w;
        CHECK(w.Write(size, data.data()) == size);
        CheckWithPython(w.GetData(), data);
    }

    vx::binary_file_writer_compressed w;
    CHECK(w.WriteString("before"));
    // Flush(false) keeps the stream open for the next string, while Flush(true) ends it.
    CHECK(w.Flush(false));
    CHECK(w.WriteString("after"));
    CHECK(w.Flush(true));
    CHECK(w.Write(1, "x") == 0); // the stream is finished
    CHECK_FALSE(w.WriteInt32(1));
    // Both strings come back from one stream; the flush between them leaves no trace for the
    // reader.
    vx::binary_file_reader_compressed r(w.GetData());
    std::string a, b;
    CHECK(r.ReadString(a));
    CHECK(r.ReadString(b));
    CHECK(a == "before");
    CHECK(b == "after");
}

TEST_CASE("BinaryfileCompressed: empty stream, close and repeated GetData")
{
    vx::binary_file_writer_compressed w;
    w.Close();
    CHECK(w.good());
    const std::string first = w.GetData();
    // Level 9 yields the same header as the writer's. The bytes are compared as hex text because
    // they come back through Python's printed output.
    auto py = tsupport::RunPython("import zlib; print(zlib.compress(b'', 9).hex())");
    REQUIRE(py.exitCode == 0);
    std::string hex;
    // High half first, then low: 0xDA becomes "da". The unsigned type matters, since a negative
    // char would index before the digits.
    for (unsigned char c : first)
        hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
    CHECK(hex + "\n" == py.out);

    // Once closed, the writer takes no more bytes, and a second Close leaves the data as it was.
    CHECK(w.Write(3, "abc") == 0);
    w.Close();
    const vx::binary_file_writer_compressed& cw = w;
    CHECK(cw.GetData() == first);

    vx::binary_file_reader_compressed r(first);
    // The 5 is a marker: a read that fails must leave the variable alone.
    int v = 5;
    CHECK_FALSE(r.ReadInt32(v));
    CHECK(v == 5);
    CHECK(r.good()); // the end is not a failure

    // No input at all also counts as a clean end, unlike the broken input in a later case.
    vx::binary_file_reader_compressed none(std::vector<char>{});
    char c = 0;
    CHECK(none.Read(1, &c) == 0);
    CHECK(none.good());

    // Dropped without Close: nothing to read, and nothing leaks.
    vx::binary_file_writer_compressed unfinished;
    CHECK(unfinished.WriteString("lost"));
}

TEST_CASE("BinaryfileCompressed: a string stored last and reading after Close")
{
    vx::binary_file_writer_compressed w;
    CHECK(w.WriteTag("HeightmapShape"));
    CHECK(w.WriteInt32(1));
    CHECK(w.WriteString(""));
    vx::binary_file_reader_compressed r(w.GetData());
    int version = 0;
    // Starts non-empty, so reading the empty string has to clear it. That string is stored as its
    // length alone, which makes it the very end of the stream.
    std::string s = "x";
    CHECK(r.ExpectTag("HeightmapShape"));
    CHECK(r.ReadInt32(version));
    CHECK(r.ReadString(s));
    CHECK(s.empty());
    r.Close();
    char c = 0;
    CHECK(r.Read(1, &c) == 0);
}

TEST_CASE("BinaryfileCompressed: a reader's output limit, on both sides of the stream's size")
{
    // A string of 4 MiB zero bytes: a few kilobytes stored, and its length read first.
    const std::string zeros(std::size_t(4) << 20, '\0');
    vx::binary_file_writer_compressed w;
    REQUIRE(w.WriteString(zeros));
    w.Close();
    const std::string stream = w.GetData();
    CHECK(stream.size() < 20000);
    // 4194304 characters plus the 4-byte length make 4194308 bytes of output.
    const std::uint64_t whole = zeros.size() + 4;
    // The exact size passes and one byte less is refused. With 100 the length can still be read,
    // but the characters cannot.
    for (const std::uint64_t limit : {whole, whole - 1, std::uint64_t(100)}) {
        CAPTURE(limit);
        vx::binary_file_reader_compressed r(stream);
        r.SetOutputLimit(limit);
        std::string read;
        const bool ok = r.ReadString(read);
        CHECK(ok == (limit == whole));
        CHECK(r.good() == (limit == whole));
        // What a refused string held stays within the limit and a piece of the reader.
        CHECK(read.size() <= limit);
    }
}

TEST_CASE("BinaryfileCompressed: bytes that are not a zlib stream")
{
    // The second input is a valid header with nothing after it. Its length is given explicitly, as
    // is that of the single zero byte.
    for (const std::string& bad :
         {std::string("not zlib at all"), std::string("\x78\xda", 2), std::string(1, '\0')}) {
        vx::binary_file_reader_compressed r(bad);
        // The constructor reports nothing; the damage shows at the first read, and later reads go
        // on failing.
        CHECK(r.good());
        char buf[8];
        CHECK(r.Read(sizeof buf, buf) == 0);
        CHECK_FALSE(r.good());
        int v = 0;
        CHECK_FALSE(r.ReadInt32(v));
    }
}

TEST_CASE("BinaryfileCompressed: fuzzed truncations and byte flips are refused cleanly")
{
    auto rng = tsupport::MakeRng();

    // A chunk as the relief model writes one, through every binary form.
    vx::binary_file_writer_string plainWriter;
    vx::binary_file_writer_compressed packedWriter;
    std::vector<double> heights(600);
    for (std::size_t i = 0; i < heights.size(); ++i)
        heights[i] = static_cast<double>(i % 37) * 0.25;
    for (vx::binary_file_writer* w : std::vector<vx::binary_file_writer*>{&plainWriter, &packedWriter}) {
        // The same chunk goes to both writers, and && stops at the first write that fails.
        REQUIRE((w->WriteTag("HeightmapShape") && w->WriteInt32(1) && w->WriteString("shape name") &&
                 w->WriteInt32(static_cast<int>(heights.size())) &&
                 w->WriteDoubleArray(heights.size(), heights.data()) && w->WriteString("")));
    }
    const std::string plain = plainWriter.GetData();
    const std::string packed = packedWriter.GetData();

    // Reads in the order of writing. The loop below ignores the result, because damaged input may
    // be refused or accepted; what matters is that reading comes to an end.
    auto readChunk = [](vx::binary_file_reader& r) {
        int version = 0, count = 0;
        std::string name, last;
        if (!(r.ExpectTag("HeightmapShape") && r.ReadInt32(version) && r.ReadString(name) &&
              r.ReadInt32(count)))
            return false;
        // The count may come from damaged bytes, so it is bounded before memory is reserved. A
        // negative one would turn into a huge size_t.
        if (count < 0 || count > 100000)
            return false;
        std::vector<double> h(static_cast<std::size_t>(count));
        return r.ReadDoubleArray(h.size(), h.data()) && r.ReadString(last);
    };

    // Works on its own copy. One time in three it cuts the bytes to a shorter length, possibly 0;
    // otherwise it changes up to three of them.
    auto mutate = [&rng](std::string bytes) {
        if (rng() % 3 == 0) {
            bytes.resize(rng() % bytes.size());
        } else {
            const int flips = 1 + static_cast<int>(rng() % 3);
            // XOR with 1 to 255 changes the byte each time. Two hits on the same place can still
            // cancel out, so a result equal to the original is possible.
            for (int k = 0; k < flips; ++k)
                bytes[rng() % bytes.size()] ^= static_cast<char>(1 + rng() % 255);
        }
        return bytes;
    };

    for (int round = 0; round < 1500; ++round) {
        const std::string z = mutate(packed);
        {
            // Whatever is read back, a clean end after all the bytes means they are the original ones.
            vx::binary_file_reader_compressed r(z);
            // One byte more than the plain data, so the read must run into the end of the stream,
            // where zlib compares its checksum, instead of stopping just before it.
            std::string got(plain.size() + 1, '\0');
            const std::size_t n = r.Read(got.size(), got.data());
            if (r.good() && n == plain.size())
                CHECK_MESSAGE(got.substr(0, n) == plain, "round " << round);
        }
        {
            vx::binary_file_reader_compressed r(z);
            readChunk(r);
        }
        // The plain form is only read for its behaviour on damage: a changed number in it can pass
        // unnoticed, so no values are compared.
        const std::string p = mutate(plain);
        vx::binary_file_reader_string sr(p);
        readChunk(sr);
        vx::archive_buffer_in ar(p);
        std::string s;
        double d = 0;
        ar >> s >> d >> s;
        ar.CheckCRC();
    }
}
