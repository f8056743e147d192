/*
 * Exercises db::ApplicationFile, a document container kept in an SQLite file, from two sides:
 * through its own calls, and through the sqlite3 command line tool working on the same file. The
 * tool confirms what really reached the disk and also plays the outsider who adds rows, triggers
 * or damaged values. A test typically fills a document in a fresh temporary folder with create and
 * the put and set calls, then reads it back through a new object, a reopened one or the tool.
 * create leaves the object writable, while open gives a read-only one, so tests that write start
 * from create.
 */
#include "docfile/ApplicationFile.h"

#include "capturedlog.h"
#include "testrounds.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

using db::ApplicationFile;

namespace {

// Runs SCRIPT on FILE in a separate sqlite3 process. That process has its own connection, so it
// sees only what the object under test has committed. The tool creates a database that does not
// exist yet, which one test uses to build a file by hand.
tsupport::ProcessResult sql(const std::string& file, const std::string& script)
{
    return tsupport::RunProgram("/usr/bin/sqlite3", {"-batch", file}, script);
}

// PIECE joined N times, and an empty string for N of zero or less. Repetitive text compresses
// well, which tests use to force compressed storage: "layer data " is 11 bytes, so 40 of them make
// 440.
std::string repeated(const std::string& piece, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += piece;
    return out;
}

// A document with a few of everything.
void makeDocument(const std::string& path)
{
    ApplicationFile f;
    REQUIRE(f.create(path));
    CHECK(f.setParam("units", std::string("mm")));
    CHECK(f.putItem("u-1", "layer", "1", repeated("layer data ", 40), "layer"));
    CHECK(f.putItem("u-2", "element", "3", std::string("tiny"), ""));
    CHECK(f.putFile("notes.txt", repeated("note line\n", 100)));
    // The length has to be given: the data starts with a zero byte, and a string built from the
    // bare literal would end there, empty. The 8 bytes are 00, 01, ff, 7f, a space and "raw".
    CHECK(f.putRawFile("raw.bin", std::string("\x00\x01\xff\x7f raw", 8)));
}

} // namespace

TEST_CASE("the sqlite3 tool reads the container: schema, integrity, archive and items")
{
    tsupport::TempDir dir;
    const std::string path = dir.file("doc.qvd");
    makeDocument(path);
    CHECK(db::isSqliteFile(path));

    auto r = sql(path, ".schema\n");
    REQUIRE(r.exitCode == 0);
    // The opening bracket right after the name makes the match exact, so a table whose name merely
    // starts the same does not pass.
    for (const char* table : {"metadata", "sqlar", "params", "items", "log"})
        CHECK(r.out.find(std::string("CREATE TABLE ") + table + "(") != std::string::npos);
    CHECK(r.out.find("mtime INT DEFAULT CURRENT_TIMESTAMP") != std::string::npos);

    CHECK(sql(path, "PRAGMA integrity_check;\n").out == "ok\n");
    // mtime is declared INT, yet its default is a date and time text that SQLite cannot turn into
    // a number, so its type stays text. notes.txt is 100 lines of 10 bytes, 1000 in all, and its
    // stored data is shorter. raw.bin holds 8 bytes stored as 8, so the comparison gives 0. 33188
    // is octal 100644, a regular file's mode.
    CHECK(sql(path, "select name, mode, typeof(mtime), sz, length(data) < sz from sqlar order by name;\n")
              .out == "notes.txt|33188|text|1000|1\nraw.bin|33188|text|8|0\n");
    CHECK(sql(path, "select typeof(value), value from params;\n").out == "text|mm\n");
    // sqlar_uncompress hands data back unchanged when its length equals sz, so one query reads
    // both the compressed "u-1" and the short "u-2". Ordering by id gives the order of insertion.
    CHECK(sql(path, "select uuid, sqlar_uncompress(data, sz) from items order by id;\n").out ==
          "u-1|" + repeated("layer data ", 40) + "\nu-2|tiny\n");

    // The archive is a plain sqlar: the tool lists and extracts it byte for byte.
    r = tsupport::RunProgram("/usr/bin/sqlite3", {path, "-Atv"});
    CHECK(r.out.find("notes.txt") != std::string::npos);
    CHECK(r.out.find("raw.bin") != std::string::npos);
    // Extraction goes to a folder of its own, made beforehand, so the files compared below can
    // only come from the archive.
    const std::string out = dir.file("out");
    std::filesystem::create_directory(out);
    r = tsupport::RunProgram("/usr/bin/sqlite3", {path, "-AxC", out});
    REQUIRE(r.exitCode == 0);
    CHECK(tsupport::ReadBytes(out + "/notes.txt") == repeated("note line\n", 100));
    CHECK(tsupport::ReadBytes(out + "/raw.bin") == std::string("\x00\x01\xff\x7f raw", 8));
}

TEST_CASE("open needs the three tables of a document")
{
    tsupport::TempDir dir;
    tsupport::WriteBytes(dir.file("text.qvd"), "not a database at all, just some text here\n");
    // A valid SQLite database with params and items but no sqlar: here it is the missing table
    // that makes open refuse, not the file format as with text.qvd.
    sql(dir.file("nosqlar.qvd"), "create table params(key, value); create table items(id);\n");
    makeDocument(dir.file("good.qvd"));

    struct Case
    {
        const char* file;
        bool opens;
    };
    for (const Case c : {Case{"missing.qvd", false}, Case{"text.qvd", false}, Case{"nosqlar.qvd", false},
                         Case{"good.qvd", true}}) {
        CAPTURE(c.file);
        ApplicationFile f;
        CHECK(f.open(dir.file(c.file)) == c.opens);
        CHECK(f.isOpen() == c.opens);
    }
    CHECK_FALSE(db::isSqliteFile(dir.file("text.qvd")));
    CHECK_FALSE(db::isSqliteFile(dir.file("missing.qvd")));

    // Read-only: writes fail and say so.
    ApplicationFile f;
    REQUIRE(f.open(dir.file("good.qvd")));
    CHECK_FALSE(f.setParam("units", std::string("inch")));
    CHECK_FALSE(f.putItem("u-9", "layer", "1", std::string("x"), ""));
    std::string units;
    // The refused write must have left no trace: the value is still the "mm" from makeDocument,
    // not "inch".
    CHECK(f.getParam("units", units));
    CHECK(units == "mm");

    // A closed object reads nothing and writes nothing.
    f.close();
    CHECK_FALSE(f.getParam("units", units));
    CHECK_FALSE(f.putFile("a", std::string("b")));
    CHECK(f.fileNames().empty());
}

TEST_CASE("create empties an existing document in place and keeps other tables")
{
    tsupport::TempDir dir;
    const std::string path = dir.file("doc.qvd");
    makeDocument(path);
    // A table the container knows nothing about, added from outside. It tells emptying the
    // document's own tables apart from replacing the whole file.
    sql(path, "create table extra(x); insert into extra values (7);\n");
    ApplicationFile f;
    REQUIRE(f.create(path));
    CHECK(f.itemTypes().empty());
    CHECK(f.fileNames().empty());
    std::string units;
    CHECK_FALSE(f.getParam("units", units));
    f.close();
    // This select would fail if create had deleted the file or dropped the foreign table.
    CHECK(sql(path, "select x from extra;\n").out == "7\n");
}

TEST_CASE("parameters are stored as text and converted back on reading")
{
    tsupport::TempDir dir;
    const std::string path = dir.file("doc.qvd");
    ApplicationFile f;
    REQUIRE(f.create(path));
    CHECK(f.setParam("yes", true));
    CHECK(f.setParam("no", false));
    CHECK(f.setParam("count", 842));
    CHECK(f.setParam("width", 406.4));
    CHECK(f.setParam("name", "Sign"));
    f.close();
    // Values that setParam does not write for a bool, since it stores 1 and 0. They show how
    // getParam treats text put there by other means.
    sql(path, "insert into params values ('word', 'true'), ('minus', '-1');\n");
    CHECK(sql(path, "select key, typeof(value), value from params order by key;\n").out ==
          "count|text|842\nminus|text|-1\nname|text|Sign\nno|text|0\nwidth|text|406.4\nword|text|true\nyes|"
          "text|1\n");

    REQUIRE(f.open(path));
    struct BoolCase
    {
        const char* key;
        bool value;
    };
    // These cases agree with a number above zero counting as true: 1 and 842 do, while 0, -1 and
    // the word "true" do not.
    for (const BoolCase c : {BoolCase{"yes", true}, BoolCase{"no", false}, BoolCase{"word", false},
                             BoolCase{"minus", false}, BoolCase{"count", true}}) {
        CAPTURE(c.key);
        // Starts as the opposite of the expected value, so a getParam that returns true without
        // writing the result is caught.
        bool b = !c.value;
        CHECK(f.getParam(c.key, b));
        CHECK(b == c.value);
    }
    double d = 0;
    CHECK(f.getParam("width", d));
    CHECK(d == 406.4);
    int i = 0;
    CHECK(f.getParam("width", i));
    // The fraction of 406.4 is lost. Truncating and rounding both give 406 here, so this does not
    // settle which of them is used.
    CHECK(i == 406);
    std::string s;
    CHECK(f.getParam("count", s));
    CHECK(s == "842");
    // A missing key leaves the out value alone.
    i = 5;
    CHECK_FALSE(f.getParam("absent", i));
    CHECK(i == 5);
}

TEST_CASE("number parameters: only a finite number written out in full is one")
{
    tsupport::TempDir dir;
    const std::string path = dir.file("doc.qvd");
    ApplicationFile f;
    REQUIRE(f.create(path));
    // Every double the program saves reads back as the very same number.
    const double saved[] = {406.4, 0.1 + 0.2, -1e-300, 1.0 / 3.0, 5000.0, 1e308};
    // The keys run from saved0 to saved5. The sum 0.1 + 0.2 is really 0.30000000000000004 and
    // needs all 17 digits, so a writer that shortens numbers would fail the exact comparison
    // below.
    for (std::size_t k = 0; k < std::size(saved); ++k)
        CHECK(f.setParam("saved" + std::to_string(k), saved[k]));
    CHECK(f.setParam("whole", 842));
    // Storing an infinity succeeds; it is getNumberParam that later reports it as NotNumber.
    CHECK(f.setParam("infinite", std::numeric_limits<double>::infinity()));
    f.close();
    // As a hand editing the file writes them, with the column's own types as well.
    sql(path, "insert into params values ('nan', 'nan'), ('inf', 'inf'), ('minf', '-Infinity'), "
              "('big', '1e999'), ('tiny', '1e-999'), ('unit', '12 mm'), ('hex', '0x10'), ('empty', ''), "
              "('blank', ' 7.5 '), ('plus', '+3'), ('exp', '2.5e+2'), ('null', NULL), ('blob', x'3132');\n"
              "insert into params select 'real', cast(1.25 as real);\n");

    REQUIRE(f.open(path));
    for (std::size_t k = 0; k < std::size(saved); ++k) {
        double d = 0.0;
        CHECK(f.getNumberParam("saved" + std::to_string(k), d) == ApplicationFile::Number::Found);
        // Exact equality is meant here: a tolerance would hide digits lost on the way through
        // text.
        CHECK(d == saved[k]);
    }
    // One key with the result expected from getNumberParam and the value it should leave behind. A
    // NaN in value means that the out value must be NaN.
    struct NumberCase
    {
        const char* key;
        ApplicationFile::Number found;
        double value;
    };
    using N = ApplicationFile::Number;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Not a number leaves the infinity the file spelled, or NaN; too small for a double is 0.
    const NumberCase cases[] = {
        {"whole", N::Found, 842},     {"blank", N::Found, 7.5},        {"plus", N::Found, 3},
        {"exp", N::Found, 250},       {"infinite", N::NotNumber, inf}, {"nan", N::NotNumber, nan},
        {"inf", N::NotNumber, inf},   {"minf", N::NotNumber, -inf},    {"big", N::NotNumber, inf},
        {"tiny", N::Found, 0},        {"unit", N::NotNumber, nan},     {"hex", N::NotNumber, nan},
        {"empty", N::NotNumber, nan}, {"null", N::NotNumber, nan},     {"blob", N::NotNumber, nan},
        {"absent", N::Missing, -7.0}, {"real", N::Found, 1.25},
    };
    // Overflow and underflow differ: 1e999 becomes infinity and is refused, while 1e-999 becomes 0
    // and counts as found. Spaces around a number and a leading plus are accepted, a trailing unit
    // and hexadecimal are not. The blob x'3132' holds the bytes of "12" and is still refused.
    for (const NumberCase& c : cases) {
        CAPTURE(c.key);
        // A value that no stored row has. The absent key must leave it alone, and the others must
        // overwrite it even when they report NotNumber.
        double d = -7.0;
        CHECK(f.getNumberParam(c.key, d) == c.found);
        // NaN compares unequal to everything, itself included, so it needs a check of its own.
        if (std::isnan(c.value))
            CHECK(std::isnan(d));
        else
            CHECK(d == c.value);
    }
}

TEST_CASE("items: replacing, order, small data kept raw, reading back")
{
    tsupport::TempDir dir;
    const std::string path = dir.file("doc.qvd");
    tsupport::CapturedLog log;
    ApplicationFile f;
    REQUIRE(f.create(path));
    CHECK(f.putItem("a", "layer", "1", std::string("first"), "L"));
    CHECK(f.putItem("b", "layer", "1", repeated("abc", 500), "L"));
    // Two new uuids replace nothing, so no removal may be logged yet. The count of exactly one
    // after the second put of "a" then belongs to that put.
    CHECK(log.Count("db::ApplicationFile removed UUID") == 0);
    CHECK(f.putItem("a", "layer", "2", std::string("second"), "L2"));
    CHECK(log.Count("db::ApplicationFile removed UUID a") == 1);

    // A replaced item moves to the end: "a" was stored first, but its replacement comes after "b".
    CHECK(f.itemUuids("layer") == std::vector<std::string>{"b", "a"});
    std::vector<std::string> seen;
    f.forEachItem("layer", [&](const std::string& uuid, const std::string&, const std::string&,
                               const std::string& version, const std::string& data) {
        seen.push_back(uuid + ":" + version + ":" + std::to_string(data.size()));
    });
    // Uuid, version and size: "abc" 500 times is 1500 bytes, and "second" is 6. The version of "a"
    // is the new one.
    CHECK(seen == std::vector<std::string>{"b:1:1500", "a:2:6"});

    // Ten bytes whose zlib stream would be longer are kept as they are.
    const ApplicationFile::bytes ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    CHECK(f.putItem("t", "element", "1", ten, ""));
    ApplicationFile::bytes back;
    std::string name, type, version;
    CHECK(f.getItem("t", name, type, version, back));
    CHECK(back == ten);
    CHECK(type == "element");
    CHECK(f.itemType("t"));
    CHECK_FALSE(f.itemType("nope"));
    CHECK_FALSE(f.getItem("nope", name, type, version, back));
    // A failed getItem leaves the caller's buffer as the earlier successful read filled it.
    CHECK(back == ten);
    f.close();
    // Counted by the tool because leftover rows of the old "a" might not show through the object.
    CHECK(sql(path, "select count(*) from items where uuid='a';\n").out == "1\n");
    CHECK(sql(path, "select sz, length(data) from items where uuid='t';\n").out == "10|10\n");
    // The counterpart of the ten raw bytes: 1500 repetitive bytes are stored compressed, and sz
    // keeps the original length.
    CHECK(sql(path, "select sz, length(data) < sz from items where uuid='b';\n").out == "1500|1\n");
}

TEST_CASE("putItems runs one transaction and keeps the first of a repeated uuid")
{
    tsupport::TempDir dir;
    const std::string path = dir.file("doc.qvd");
    ApplicationFile f;
    REQUIRE(f.create(path));
    CHECK(f.putItem("old", "layer", "1", std::string("old"), ""));
    // "x" comes twice within the batch, and "old" is already in the file. Only a repeat inside the
    // batch is skipped; a record stored earlier is replaced, so "old" ends up as "new" while "x"
    // keeps "1".
    const std::vector<ApplicationFile::Item> batch{{"x", "layer", "1", {'1'}, "one"},
                                                   {"old", "layer", "1", {'n', 'e', 'w'}, ""},
                                                   {"x", "layer", "1", {'2'}, "two"}};
    CHECK(f.putItems(batch));
    CHECK_FALSE(f.inTransaction());
    std::string name, type, version, data;
    CHECK(f.getItem("x", name, type, version, data));
    CHECK(data == "1");
    CHECK(name == "one");
    CHECK(f.getItem("old", name, type, version, data));
    CHECK(data == "new");

    // Inside the caller's transaction: it is neither begun nor committed here.
    REQUIRE(f.beginTransaction());
    CHECK(f.putItems({{"y", "element", "1", {'y'}, ""}}));
    CHECK(f.inTransaction());
    // The tool's own connection cannot see uncommitted rows, so 0 shows that putItems left the
    // commit to its caller.
    CHECK(sql(path, "select count(*) from items where uuid='y';\n").out == "0\n");
    CHECK(f.commitTransaction());
    CHECK(sql(path, "select count(*) from items where uuid='y';\n").out == "1\n");
    // The commit above ended the transaction, so a second one has nothing to commit and must
    // report false.
    CHECK_FALSE(f.commitTransaction());
}

TEST_CASE("a failed insert keeps the record it was to replace")
{
    tsupport::TempDir dir;
    const std::string path = dir.file("doc.qvd");
    ApplicationFile f;
    REQUIRE(f.create(path));
    CHECK(f.putItem("k", "layer", "1", std::string("kept"), ""));
    CHECK(f.putFile("f.txt", std::string("kept file")));
    CHECK(f.setParam("p", 1));
    // The triggers refuse inserts but let deletes through. A replacement that removes the old row
    // first therefore gets as far as losing it, and only undoing the whole step brings it back.
    REQUIRE(
        sql(path,
            "create trigger no_items before insert on items begin select raise(abort, 'refused'); end;"
            "create trigger no_files before insert on sqlar begin select raise(abort, 'refused'); end;"
            "create trigger no_params before insert on params begin select raise(abort, 'refused'); end;\n")
            .exitCode == 0);
    CHECK_FALSE(f.putItem("k", "layer", "1", std::string("replacement"), ""));
    CHECK_FALSE(f.putFile("f.txt", std::string("replacement")));
    CHECK_FALSE(f.putRawFile("f.txt", std::string("replacement")));
    CHECK_FALSE(f.setParam("p", 2));
    CHECK_FALSE(f.putItems({{"k", "layer", "1", {'r'}, ""}}));
    // The failed batch had begun its own transaction and must have ended it; one left open would
    // swallow later writes.
    CHECK_FALSE(f.inTransaction());
    std::string name, type, version, data;
    CHECK(f.getItem("k", name, type, version, data));
    CHECK(data == "kept");
    CHECK(f.getFile("f.txt", data));
    CHECK(data == "kept file");
    int p = 0;
    CHECK(f.getParam("p", p));
    CHECK(p == 1);
}

TEST_CASE("crafted sizes and data read as missing")
{
    tsupport::TempDir dir;
    const std::string path = dir.file("doc.qvd");
    // 200 lines of 9 bytes, 1800 in all. It compresses well, so the stored length differs from sz
    // and reading has to go through zlib, where a wrong size matters.
    const std::string body = repeated("G1 X1 Y1\n", 200);
    struct Case
    {
        const char* what;
        const char* update; // applied to the item "i" and the file "f"
    };
    // Each clause breaks one thing. The sizes one byte off claim 1799 and 1801 for 1800 real
    // bytes, so even a near miss must be refused. 1073741825 is 2^30 + 1, just past 1 GiB. 'many'
    // stays text even in an integer column, and 40 zero bytes are no valid zlib stream.
    for (const Case c : {Case{"negative size", "sz = -1"}, Case{"size 2^31-1", "sz = 2147483647"},
                         Case{"size above 1 GiB", "sz = 1073741825"}, Case{"one byte short", "sz = sz - 1"},
                         Case{"one byte long", "sz = sz + 1"}, Case{"zero size", "sz = 0"},
                         Case{"text size", "sz = 'many'"}, Case{"data not zlib", "data = zeroblob(40)"}}) {
        CAPTURE(c.what);
        {
            // create empties the file left by the previous case, so damage does not add up. The
            // block ends the writing object before the tool changes the rows.
            ApplicationFile f;
            REQUIRE(f.create(path));
            CHECK(f.putItem("i", "layer", "1", body, ""));
            CHECK(f.putItem("j", "layer", "1", body, ""));
            CHECK(f.putFile("f", body));
        }
        // One clause fits both tables, since items and sqlar each have the columns sz and data.
        // "j" is left intact for the check on iteration.
        REQUIRE(sql(path, std::string("update items set ") + c.update + " where uuid='i'; update sqlar set " +
                              c.update + " where name='f';\n")
                    .exitCode == 0);
        ApplicationFile f;
        REQUIRE(f.open(path));
        std::string name, type, version, data = "untouched";
        CHECK_FALSE(f.getItem("i", name, type, version, data));
        CHECK_FALSE(f.getFile("f", data));
        // Covers both failed reads: neither getItem nor getFile may write partial data to the out
        // value.
        CHECK(data == "untouched");
        // The damaged record does not hide the sound one after it.
        std::vector<std::string> seen;
        f.forEachItem("layer", [&](const std::string& uuid, const std::string&, const std::string&,
                                   const std::string&, const std::string& d) {
            seen.push_back(uuid);
            CHECK(d == body);
        });
        CHECK(seen == std::vector<std::string>{"j"});
    }
}

TEST_CASE("a record whose data pages are damaged hides none of the records after it")
{
    tsupport::TempDir dir;
    const std::string path = dir.file("doc.qvd");
    // Random bytes do not compress, so each record is stored whole over two overflow pages; a marker
    // in the middle of the third one's data finds its first overflow page in the file.
    auto rng = tsupport::MakeRng();
    const std::string marker = "<<damage here>>";
    std::vector<std::string> bodies;
    {
        ApplicationFile f;
        REQUIRE(f.create(path));
        for (int i = 0; i < 5; ++i) {
            // With 4096 byte pages, a little under 4 KB of such a record sits in the table's own
            // page and each overflow page carries 4092 bytes more. Byte 4600 of the data therefore
            // falls in the first overflow page. The marker replaces as many bytes as it has, so
            // the length stays 12000.
            std::string body(12000, '\0');
            for (char& c : body)
                c = char(rng() & 0xff);
            if (i == 2)
                body.replace(4600, marker.size(), marker);
            bodies.push_back(body);
            REQUIRE(f.putItem("u" + std::to_string(i), "element", "1", body, ""));
        }
    }
    std::string bytes = tsupport::ReadBytes(path);
    const std::size_t at = bytes.find(marker);
    // The marker is found only because the data is stored uncompressed; without it there would be
    // no page to damage.
    REQUIRE(at != std::string::npos);
    // An overflow page starts with the number of the next one: point it past the end of the file.
    const std::size_t page = at / 4096 * 4096;
    // The page's start is the marker's position rounded down to a multiple of 4096: 50000 would
    // give 49152. Four bytes of 7f read as page number 2139062143, far beyond this small file.
    for (int k = 0; k < 4; ++k)
        bytes[page + std::size_t(k)] = char(0x7f);
    tsupport::WriteBytes(path, bytes);

    ApplicationFile f;
    REQUIRE(f.open(path));
    std::string name, type, version, data;
    REQUIRE_FALSE(f.getItem("u2", name, type, version, data));
    std::vector<std::string> seen;
    f.forEachItem("element", [&](const std::string& uuid, const std::string&, const std::string&,
                                 const std::string&, const std::string& d) {
        seen.push_back(uuid);
        // The digit in the uuid is the index of the body, so "u3" is compared with bodies[3].
        CHECK(d == bodies[std::size_t(uuid[1] - '0')]);
    });
    CHECK(seen == std::vector<std::string>{"u0", "u1", "u3", "u4"});
}

TEST_CASE("writes into a file that cannot grow return false")
{
    tsupport::TempDir dir;
    const std::string path = dir.file("doc.qvd");
    ApplicationFile f;
    REQUIRE(f.create(path));
    CHECK(f.putItem("small", "layer", "1", std::string("small"), ""));

    // Incompressible content, larger than the file may grow.
    auto rng = tsupport::MakeRng();
    std::string big(300000, '\0');
    for (auto& ch : big)
        ch = char(rng() & 0xff);

    struct rlimit old
    {};
    // The old limit is kept for restoring, as the limit applies to the whole process and would
    // reach the tests that follow.
    REQUIRE(getrlimit(RLIMIT_FSIZE, &old) == 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the container can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    // Only the soft limit drops, to 131072 bytes against 300000 of data. The hard limit stays, so
    // raising the soft one again needs no privilege.
    limited.rlim_cur = 128 * 1024;
    REQUIRE(setrlimit(RLIMIT_FSIZE, &limited) == 0);
    // The results are held back and checked after the limit and the handler are restored. A check
    // that stops the test in between would skip the restoring, and a report going to a file would
    // fall under the limit too.
    const bool item = f.putItem("big", "layer", "1", big, "");
    const bool file = f.putRawFile("big.bin", big);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    CHECK_FALSE(item);
    CHECK_FALSE(file);
    std::string name, type, version, data;
    // The failed writes must neither harm the earlier record nor leave the object unusable.
    CHECK(f.getItem("small", name, type, version, data));
    CHECK(data == "small");
    CHECK_FALSE(f.getItem("big", name, type, version, data));
}

TEST_CASE("damaged pages fail cleanly" * doctest::test_suite("slow"))
{
    tsupport::TempDir dir;
    const std::string path = dir.file("doc.qvd");
    {
        ApplicationFile f;
        REQUIRE(f.create(path));
        f.setParam("units", std::string("mm"));
        f.setParam("width", 406.4);
        // Odd numbers become layers and even ones elements, so both types have several records,
        // and the growing text varies their size.
        for (int i = 0; i < 12; ++i)
            f.putItem("u-" + std::to_string(i), i % 2 ? "layer" : "element", "1",
                      repeated("item " + std::to_string(i) + " ", 60 + 20 * i), "");
        f.putFile("notes.txt", repeated("note line\n", 300));
        f.putRawFile("raw.bin", repeated("\x01\x02\x03", 700));
    }
    const std::string original = tsupport::ReadBytes(path);
    // At least one whole page is needed: the page is picked below with a remainder by size / 4096,
    // which would divide by zero for a shorter file.
    REQUIRE(original.size() >= 4096);

    auto rng = tsupport::MakeRng();
    const std::string damaged = dir.file("damaged.qvd");
    // Counts the rounds in which open succeeded. If nearly all files were refused, the loop would
    // pass without reaching the readers.
    int opened = 0;
    const int rounds = tsupport::TestRounds(10000, 1000);
    for (int round = 0; round < rounds; ++round) {
        std::string bytes = original;
        // A few bytes changed, all within one page.
        const std::size_t page = std::size_t(rng() % (bytes.size() / 4096)) * 4096;
        // One to eight bytes. Two of them may hit the same place or write the value already there,
        // so a round can change less than it draws.
        const int changes = 1 + int(rng() % 8);
        for (int c = 0; c < changes; ++c)
            bytes[page + rng() % 4096] = char(rng() & 0xff);
        tsupport::WriteBytes(damaged, bytes);

        ApplicationFile f;
        // Refusing a damaged file is a valid outcome, so the round simply ends.
        if (!f.open(damaged))
            continue;
        ++opened;
        std::string text;
        double d = 0;
        // Results are ignored from here on, because damage may change values or make them
        // unreadable. What counts is that every reader returns without crashing or hanging.
        f.getParam("units", text);
        f.getParam("width", d);
        for (const auto& type : f.itemTypes()) {
            f.forEachItem(type, [&](const std::string&, const std::string&, const std::string&,
                                    const std::string&, const std::string& data) { text = data; });
            std::string name, t, version;
            // Reads about one item in eight singly, as forEachItem has just gone over the same
            // type.
            for (const auto& uuid : f.itemUuids(type))
                if (rng() % 8 == 0)
                    f.getItem(uuid, name, t, version, text);
        }
        for (const auto& name : f.fileNames())
            f.getFile(name, text);
    }
    // Most damage leaves the file readable: the loop did exercise the readers.
    CHECK(opened > rounds / 10);
}
