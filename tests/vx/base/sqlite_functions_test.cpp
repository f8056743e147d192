/*
 * Calls the SQL functions compress, uncompress, sqlar_compress and sqlar_uncompress through
 * statements on a fresh file database. Their output goes back through the matching function and
 * also to outside readers, Python's zlib and the sqlite3 tool, so an error shared by both
 * directions would still show. The first pair puts a size before the zlib stream and answers bad
 * input with NULL; the second relies on a size passed as an argument and raises an SQL error.
 * Sizes that lie, flipped bytes and cut blobs must lead to one of those answers or to the original
 * data.
 */
#include "base/db/sqlite.h"

#include "bytes_hex.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <random>

namespace {

// The order of the members matters: the database path comes from dir, and on destruction the
// connection closes before dir goes.
struct fixture
{
    tsupport::TempDir dir;
    std::shared_ptr<db::Sqlite> db = db::Sqlite::create(dir.file("f.db"), false);
};

// Noise that deflate cannot shrink, the opposite of Compressible.
std::string RandomBytes(std::mt19937_64& rng, std::size_t n)
{
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(rng());
    return s;
}

// Repetitive text that depends only on n. The loop overshoots by part of a line and resize cuts it
// to exactly n bytes; n = 0 gives an empty string.
std::string Compressible(std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; s.size() < n; ++i)
        s += "G1 X" + std::to_string(i % 97) + " Y" + std::to_string(i % 13) + "\n";
    s.resize(n);
    return s;
}

// Runs a one-argument SQL expression over a blob (empty optional = SQL NULL) and returns the
// statement positioned on its row.
std::shared_ptr<db::Statement> Eval(db::Sqlite& db, const std::string& expr, const std::string* arg,
                                    const std::string* arg2 = nullptr)
{
    // The expression must hold a ? for each argument given. A null arg binds SQL NULL, while a
    // null arg2 binds nothing.
    auto st = db.prepare("select " + expr + ";");
    if (arg)
        st->bindBlob(1, arg->data(), int(arg->size()));
    else
        st->bindNull(1);
    if (arg2)
        st->bindBlob(2, arg2->data(), int(arg2->size()));
    // Demands a row, so calls expected to raise an SQL error prepare their own statement instead.
    REQUIRE(st->step());
    return st;
}

} // namespace

TEST_CASE("SQL functions: compress size prefix and Python decoding")
{
    fixture f;
    REQUIRE(f.db->isOpen());
    struct row
    {
        std::size_t size;
        std::string prefix;
    };
    // The size is written in base 128, highest digit first, and the top bit marks the last digit:
    // 300 = 2 * 128 + 44 gives 02 and 2C | 80 = AC. The other sizes lie at the edges where the
    // prefix grows by a byte, such as 127 and 128. Prefixes with a zero byte need their length
    // stated, or the literal would end there.
    const row rows[] = {
        {0, "\x80"},
        {1, "\x81"},
        {127, "\xFF"},
        {128, std::string("\x01\x80", 2)},
        {300, "\x02\xAC"},
        {16384, std::string("\x01\x00\x80", 3)},
        {2097152, std::string("\x01\x00\x00\x80", 4)},
    };
    for (const auto& r : rows) {
        CAPTURE(r.size);
        const std::string data = Compressible(r.size);
        const std::string out = Eval(*f.db, "compress(?)", &data)->columnBlobString(0);
        // This holds even for size 0, since the zlib stream of nothing still has 8 bytes.
        REQUIRE(out.size() > r.prefix.size());
        CHECK(HexOf(out.substr(0, r.prefix.size())) == HexOf(r.prefix));
        // An outside decoder: size prefix, then zlib.decompress.
        const auto py = tsupport::RunPython(
            R"(
import sys, zlib
b = sys.stdin.buffer.read()
size = 0
i = 0
while True:
    size = size * 128 + (b[i] & 0x7F); i += 1
    if b[i - 1] & 0x80: break
d = zlib.decompress(b[i:])
print(size, len(d), 'same' if d == open(sys.argv[1], 'rb').read() else 'different')
)",
            {(tsupport::WriteBytes(f.dir.file("plain"), data), f.dir.file("plain"))}, out);
        REQUIRE(py.exitCode == 0);
        CHECK(py.out == std::to_string(r.size) + " " + std::to_string(r.size) + " same\n");
        // The way back runs through the program's own function, after Python has already confirmed
        // the bytes.
        CHECK(Eval(*f.db, "uncompress(?)", &out)->columnBlobString(0) == data);
    }
    // SQL NULL compresses as zero bytes: 0x80 and the zlib stream of nothing at the default level.
    const std::string empty = std::string("\x80", 1) + std::string("\x78\x9C\x03\x00\x00\x00\x00\x01", 8);
    CHECK(HexOf(Eval(*f.db, "compress(?)", nullptr)->columnBlobString(0)) == HexOf(empty));
    const std::string none;
    CHECK(HexOf(Eval(*f.db, "compress(?)", &none)->columnBlobString(0)) == HexOf(empty));
    auto st = Eval(*f.db, "uncompress(?)", &empty);
    CHECK(st->columnBlobString(0).empty());
    CHECK(st->columnInt(0) == 0);
}

TEST_CASE("SQL functions: uncompress of stated sizes that lie and damaged data")
{
    fixture f;
    const std::string data = Compressible(1000);
    const std::string packed = Eval(*f.db, "compress(?)", &data)->columnBlobString(0);
    // 1000 = 7 * 128 + 104, so the prefix is 07 and 68 | 80 = E8; everything after these two bytes
    // is the stream that gets false sizes below.
    REQUIRE(packed.substr(0, 2) == "\x07\xE8");
    const std::string stream = packed.substr(2);

    auto withPrefix = [&](const std::string& prefix) { return prefix + stream; };
    // SQL itself decides about NULL here, so that a zero-length result is not mistaken for it.
    auto isNull = [&](const std::string& blob) {
        auto st = f.db->prepare("select uncompress(?) is null;");
        st->bindBlob(1, blob.data(), int(blob.size()));
        REQUIRE(st->step());
        return st->columnInt(0) == 1;
    };
    // 8 * 128 + 0 = 1024: a claim above the real 1000 bytes is accepted, and the result has the
    // real length.
    const std::string larger = withPrefix(std::string("\x08\x80", 2)); // claims 1024
    CHECK(Eval(*f.db, "uncompress(?)", &larger)->columnBlobString(0) == data);
    // 7 * 128 + 103 = 999, too small for the data by a single byte.
    CHECK(isNull(withPrefix(std::string("\x07\xE7", 2)))); // one byte short
    CHECK(isNull(withPrefix("\x80")));                     // claims nothing
    // Claims near 4 GiB and 32 GiB: must fail or return the real data without allocating the claim.
    const std::string huge = withPrefix(std::string("\x0F\x7F\x7F\x7F\xFF", 5));
    CHECK(Eval(*f.db, "uncompress(?)", &huge)->columnBlobString(0) == data);
    // All five digits are 127, which makes 2^35 - 1. Getting the data back shows that the prefix
    // ends after five bytes even without the mark; reading on would swallow the start of the
    // stream.
    const std::string hugest = withPrefix(std::string("\x7F\x7F\x7F\x7F\x7F", 5)); // no end marker
    CHECK(Eval(*f.db, "uncompress(?)", &hugest)->columnBlobString(0) == data);
    CHECK(isNull(""));
    // A prefix that claims 7 bytes with no stream behind it.
    CHECK(isNull(std::string("\x87", 1)));
    // The missing byte is the last of the Adler-32 trailer, so the data inflates in full and the
    // stream is still unfinished.
    CHECK(isNull(packed.substr(0, packed.size() - 1)));
    std::string flipped = packed;
    // Index 6 lies past the 2-byte size and the 2-byte zlib header, inside the deflate data.
    flipped[6] = char(flipped[6] ^ 0x55);
    CHECK(isNull(flipped));
}

TEST_CASE("SQL functions: sqlar_compress and sqlar_uncompress")
{
    fixture f;
    auto rng = tsupport::MakeRng();

    SUBCASE("values that are not blobs pass through with their type")
    {
        auto st =
            f.db->prepare("select typeof(sqlar_compress('some text')), sqlar_compress('some text'),"
                          " typeof(sqlar_compress(42)), sqlar_compress(42), typeof(sqlar_compress(NULL)),"
                          " typeof(sqlar_compress(2.5));");
        REQUIRE(st->step());
        CHECK(st->columnText(0) == "text");
        CHECK(st->columnText(1) == "some text");
        CHECK(st->columnText(2) == "integer");
        CHECK(st->columnInt(3) == 42);
        CHECK(st->columnText(4) == "null");
        CHECK(st->columnText(5) == "real");
    }
    SUBCASE("a blob that deflate does not shrink is kept")
    {
        for (std::size_t n : {0, 1, 5, 1000}) {
            const std::string data = RandomBytes(rng, n);
            const std::string kept = Eval(*f.db, "sqlar_compress(?)", &data)->columnBlobString(0);
            CHECK(kept == data);
            auto st = f.db->prepare("select sqlar_uncompress(?, ?);");
            st->bindBlob(1, kept.data(), int(kept.size()));
            // A size equal to the blob's own length means that it was stored as it is, so
            // sqlar_uncompress hands it back without inflating.
            st->bindInt(2, int(n));
            REQUIRE(st->step());
            CHECK(st->columnBlobString(0) == data);
        }
    }
    SUBCASE("a compressible blob becomes its zlib stream")
    {
        const std::string data = Compressible(50000);
        const std::string packed = Eval(*f.db, "sqlar_compress(?)", &data)->columnBlobString(0);
        CHECK(packed.size() < data.size());
        const auto py = tsupport::RunPython(
            "import sys, zlib; sys.stdout.buffer.write(zlib.decompress(sys.stdin.buffer.read()))", {},
            packed);
        REQUIRE(py.exitCode == 0);
        CHECK(py.out == data);

        // Gives true and the bytes when there is a row, or false and the connection's error text,
        // so one comparison covers both outcomes.
        auto unpack = [&](int sz) {
            auto st = f.db->prepare("select sqlar_uncompress(?, ?);");
            st->bindBlob(1, packed.data(), int(packed.size()));
            st->bindInt(2, sz);
            const bool row = st->step();
            return std::make_pair(row, row ? st->columnBlobString(0) : std::string(f.db->errorMessage()));
        };
        CHECK(unpack(int(data.size())) == std::make_pair(true, data));
        // A size of 0 returns the packed bytes untouched, as does a size equal to their own length
        // on the next line.
        CHECK(unpack(0) == std::make_pair(true, packed));
        CHECK(unpack(int(packed.size())) == std::make_pair(true, packed));
        CHECK(unpack(int(data.size()) + 10) == std::make_pair(true, data)); // the length produced
        CHECK(unpack(2000000000) == std::make_pair(true, data));            // no 2 GB allocation
        CHECK(unpack(int(data.size()) - 1) == std::make_pair(false, std::string("error in uncompress()")));
        CHECK(unpack(-5) == std::make_pair(false, std::string("error in uncompress()")));
    }
    SUBCASE("damaged streams raise the error")
    {
        const std::string garbage = RandomBytes(rng, 100);
        // 5000 differs from the 100 bytes bound, so the function has to try to inflate them and
        // cannot pass them through.
        auto st = f.db->prepare("select sqlar_uncompress(?, 5000);");
        st->bindBlob(1, garbage.data(), int(garbage.size()));
        CHECK_FALSE(st->step());
        CHECK(st->failed());
        CHECK(std::string(f.db->errorMessage()) == "error in uncompress()");
    }
}

TEST_CASE("SQL functions: damaged and truncated blobs never crash the readers")
{
    fixture f;
    auto rng = tsupport::MakeRng();
    // The noise at the end is outweighed by the text before it, so sqlar_compress still yields a
    // stream and damage can fall in either kind of data.
    const std::string data = Compressible(20000) + RandomBytes(rng, 3000);
    const std::string packed = Eval(*f.db, "compress(?)", &data)->columnBlobString(0);
    const std::string sqlar = Eval(*f.db, "sqlar_compress(?)", &data)->columnBlobString(0);
    auto u = f.db->prepare("select uncompress(?1), sqlar_uncompress(?2, ?3);");
    for (int round = 0; round < 400; ++round) {
        std::string a = packed, b = sqlar;
        // Odd rounds cut both blobs to between 0 and size - 1 bytes; even rounds change one to
        // four bytes in each.
        if (round % 2) {
            a.resize(std::size_t(rng() % a.size()));
            b.resize(std::size_t(rng() % b.size()));
        } else {
            for (int k = 0; k < 1 + int(rng() % 4); ++k) {
                a[std::size_t(rng() % a.size())] ^= char(1 + rng() % 255);
                b[std::size_t(rng() % b.size())] ^= char(1 + rng() % 255);
            }
        }
        u->bindBlob(1, a.data(), int(a.size()));
        u->bindBlob(2, b.data(), int(b.size()));
        u->bindInt(3, int(data.size()));
        // An error in sqlar_uncompress leaves no row at all, so the checks run only when it
        // accepted its blob.
        if (u->step()) {
            // Whatever got through intact is the original (the Adler-32 guards the rest).
            const std::string x = u->columnBlobString(0);
            // Empty stands for the NULL of a refused blob. The original can still come out of a
            // damaged one, for instance when only the stated size grew.
            CHECK((x.empty() || x == data));
            CHECK(u->columnBlobString(1) == data);
        }
    }
}

TEST_CASE("SQL functions: an sqlar table is read by the sqlite3 tool")
{
    fixture f;
    auto rng = tsupport::MakeRng();
    // The sqlite3 tool expects this table name and these columns for its archive commands.
    REQUIRE(f.db->exec(
                "CREATE TABLE sqlar(name TEXT PRIMARY KEY, mode INT, mtime INT, sz INT, data BLOB);") == 0);
    // Covers a blob that shrinks, one that is kept as it is, an empty one and a very repetitive
    // one.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"model.gcode", Compressible(70000)},
        {"noise.bin", RandomBytes(rng, 5000)},
        {"empty.txt", ""},
        {"zeros.bin", std::string(100000, '\0')},
    };
    REQUIRE(f.db->begin());
    for (const auto& [name, bytes] : files) {
        auto st = f.db->prepare(
            "INSERT INTO sqlar (name, mode, mtime, sz, data) VALUES (?, 33188, 0, ?, sqlar_compress(?));");
        st->bindText(1, name);
        // The size is that of the original bytes, not of the stored blob: a reader compares the
        // two to decide whether to inflate.
        st->bindInt(2, int(bytes.size()));
        st->bindBlob(3, bytes.data(), int(bytes.size()));
        CHECK_FALSE(st->step());
        CHECK_FALSE(st->failed());
    }
    // The tool runs as a separate process and sees only what has been committed.
    REQUIRE(f.db->commit());

    const auto list = tsupport::RunProgram("sqlite3", {f.dir.file("f.db"), "-A", "-t"});
    REQUIRE(list.exitCode == 0);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files)
        names.push_back(name);
    // Both lists are sorted, so the order in which the tool prints the names does not matter.
    std::sort(names.begin(), names.end());
    std::vector<std::string> listed;
    std::string line;
    for (char c : list.out) {
        if (c == '\n') {
            listed.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    std::sort(listed.begin(), listed.end());
    CHECK(listed == names);

    tsupport::TempDir out;
    // Extraction goes to a directory of its own, so the files compared below can only have come
    // from the archive.
    const auto extract = tsupport::RunProgram("sqlite3", {f.dir.file("f.db"), "-A", "-x", "-C", out.path()});
    REQUIRE(extract.exitCode == 0);
    for (const auto& [name, bytes] : files) {
        CAPTURE(name);
        CHECK(tsupport::ReadBytes(out.file(name)) == bytes);
    }
}

TEST_CASE("SQL functions: a document's views and triggers cannot call them")
{
    fixture f;
    // Creating the view succeeds; the refusal comes when a query reads it.
    REQUIRE(f.db->exec("CREATE TABLE t(x BLOB); INSERT INTO t VALUES (x'00');"
                       "CREATE VIEW v AS SELECT uncompress(x) FROM t;") >= 0);
    auto st = f.db->prepare("select * from v;");
    CHECK_FALSE(st->step());
    CHECK(st->failed());
    CHECK(std::string(f.db->errorMessage()).find("unsafe use of uncompress()") != std::string::npos);
    // Called directly they work.
    auto direct = f.db->prepare("select uncompress(compress(x'414243'));");
    REQUIRE(direct->step());
    CHECK(direct->columnBlobString(0) == "ABC");
}
