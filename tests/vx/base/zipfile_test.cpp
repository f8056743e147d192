/*
 * Checks the zip writer and reader against outside programs in both directions, then against
 * damaged input. Archives from the writer are read by unzip, Python and the reader; archives made
 * by zip and Python are read by the reader, with Python's name list as the reference. The last
 * case changes a good archive at random and accepts either a refusal or the exact original data.
 * All files live in a temporary folder of the case that makes them.
 */
#include "base/serial/zipfile.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QDir>

namespace {

// Gives repetitive text that deflate shrinks well. Whole lines are added until n is reached or
// passed, then the last one is cut, so the size is exactly n; n = 0 gives an empty string.
std::string Text(std::size_t n)
{
    std::string s;
    while (s.size() < n)
        s += "<path d=\"M 0 0 L " + std::to_string(s.size() % 400) + " 7\"/>\n";
    s.resize(n);
    return s;
}

std::string Noise(std::mt19937_64& rng, std::size_t n)
{
    // Each byte is the low 8 bits of a draw, zero bytes included, so the data hardly compresses
    // and would show up code that stops at a NUL.
    std::string s(n, '\0');
    for (auto& c : s)
        c = char(rng());
    return s;
}

// Names in the archive's central-directory order, as Python's zipfile reads them.
std::vector<std::string> PythonNames(const std::string& path)
{
    const auto r = tsupport::RunPython(
        "import sys, zipfile\nfor n in zipfile.ZipFile(sys.argv[1]).namelist(): print(n)", {path});
    REQUIRE(r.exitCode == 0);
    std::vector<std::string> names;
    std::string line;
    // print ends each name with a newline, so nothing is left in line after the loop. A name that
    // itself held a newline would come out as two.
    for (char c : r.out) {
        if (c == '\n') {
            names.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return names;
}

} // namespace

TEST_CASE("zip: written archives pass unzip and Python")
{
    tsupport::TempDir dir;
    auto rng = tsupport::MakeRng();
    const std::string path = dir.file("out.zip");
    // create must cope with a file that already exists and is no archive.
    tsupport::WriteBytes(path, "an old file in the way");
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"designs/star.svg", Text(50000)},
        {"noise.bin", Noise(rng, 3000)},
        {"empty.txt", ""},
        {"Gr\xC3\xB6\xC3\x9F"
         "e.svg",
         Text(10)},
    };
    vx::ZipFileWriter writer;
    CHECK_FALSE(writer.isOpen());
    // Adding before create must fail and leave the writer usable for the create that follows.
    CHECK_FALSE(writer.addFile("x", "y"));
    REQUIRE(writer.create(path));
    CHECK(writer.isOpen());
    for (const auto& [name, data] : entries)
        REQUIRE(writer.addFile(name, data));

    // The writer is still open here, so each addFile has to leave a complete archive on disk,
    // central directory included.
    const auto test = tsupport::RunProgram("unzip", {"-t", path});
    CHECK(test.exitCode == 0);
    CHECK(test.out.find("No errors detected") != std::string::npos);

    const auto py = tsupport::RunPython(R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
for i in z.infolist():
    print(i.filename, i.comment.decode(), i.compress_type == zipfile.ZIP_DEFLATED, len(z.read(i)))
)",
                                        {path});
    REQUIRE(py.exitCode == 0);
    // For the empty file the line is "empty.txt No comment True 0": even an entry without data is
    // marked as deflated, and each entry carries the same comment.
    std::string expected;
    for (const auto& [name, data] : entries)
        expected += name + " No comment True " + std::to_string(data.size()) + "\n";
    CHECK(py.out == expected);

    vx::ZipFileReader reader;
    REQUIRE(reader.open(path));
    for (const auto& [name, data] : entries) {
        std::string out;
        CHECK(reader.extract(name, out));
        CHECK(out == data);
    }

    // A name that is already there, or a file that is no archive, closes the writer.
    CHECK_FALSE(writer.addFile("noise.bin", "again"));
    CHECK_FALSE(writer.isOpen());
    for (const std::string& target : {dir.file("text.zip"), dir.file("missing-folder/x.zip")}) {
        // The result of create is not checked, since one target lies in a folder that does not
        // exist. For the other target, the file is overwritten behind the writer's back, so
        // addFile has to notice that it no longer holds an archive.
        vx::ZipFileWriter other;
        other.create(target);
        tsupport::WriteBytes(dir.file("text.zip"), "not an archive");
        CHECK_FALSE(other.addFile("a", "b"));
        CHECK_FALSE(other.isOpen());
    }
    // A refused addFile must leave the foreign file as it was.
    CHECK(tsupport::ReadBytes(dir.file("text.zip")) == "not an archive");
}

TEST_CASE("zip: archives made by zip and by Python, folders included")
{
    tsupport::TempDir dir;
    auto rng = tsupport::MakeRng();
    const std::string tree = dir.file("tree");
    // This folder stays empty, so it can appear in the archive only as an entry of its own, which
    // is looked up further down.
    QDir().mkpath(QString::fromStdString(tree + "/library/empty"));
    QDir().mkpath(QString::fromStdString(tree + "/library/sub"));
    const std::vector<std::pair<std::string, std::string>> files = {
        {"library/a.svg", Text(20000)},
        {"library/sub/b.bin", Noise(rng, 70000)},
        {"library/sub/zero.txt", ""},
    };
    for (const auto& [name, data] : files)
        tsupport::WriteBytes(tree + "/" + name, data);

    const std::string byZip = dir.file("byzip.zip");
    // zip itself, run inside the tree so that the entries are relative.
    const auto made = tsupport::RunPython("import subprocess, sys; sys.exit(subprocess.run(['zip', '-r', "
                                          "'-q', sys.argv[1], 'library'], cwd=sys.argv[2]).returncode)",
                                          {byZip, tree});
    REQUIRE(made.exitCode == 0);

    const std::string byPython = dir.file("bypython.zip");
    const auto py = tsupport::RunPython(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('folder/', b'')
    z.writestr('folder/stored.txt', b'stored bytes', compress_type=zipfile.ZIP_STORED)
    z.writestr('folder/deflated.txt', b'abc' * 5000, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('top.txt', b'', compress_type=zipfile.ZIP_DEFLATED)
)",
                                        {byPython});
    REQUIRE(py.exitCode == 0);

    for (const std::string& path : {byZip, byPython}) {
        CAPTURE(path);
        vx::ZipFileReader reader;
        REQUIRE(reader.open(path));
        // The old content must be replaced; if names were appended to it, the comparison with
        // Python's list would fail.
        std::vector<std::string> names{"stale"};
        REQUIRE(reader.fileNames(names));
        CHECK(names == PythonNames(path));
        for (const auto& name : names) {
            CAPTURE(name);
            std::string out = "stale";
            REQUIRE(reader.extract(name, out));
            if (name.back() == '/')
                CHECK(out.empty());
        }
    }
    vx::ZipFileReader reader;
    REQUIRE(reader.open(byZip));
    std::vector<std::string> names;
    reader.fileNames(names);
    CHECK(std::find(names.begin(), names.end(), "library/empty/") != names.end());
    for (const auto& [name, data] : files) {
        std::string out;
        CHECK(reader.extract(name, out));
        CHECK(out == data);
    }
    REQUIRE(reader.open(byPython)); // closes the first
    std::string out = "kept";
    CHECK(reader.extract("folder/deflated.txt", out));
    std::string abc;
    for (int i = 0; i < 5000; ++i)
        abc += "abc";
    CHECK(out == abc);
    // A failed extract must leave the output string untouched. The second name differs from a
    // present entry only in case, so lookup has to respect case.
    out = "kept";
    CHECK_FALSE(reader.extract("folder/missing.txt", out));
    CHECK_FALSE(reader.extract("FOLDER/STORED.TXT", out));
    CHECK(out == "kept");
    reader.close();
    CHECK_FALSE(reader.isOpen());
    CHECK_FALSE(reader.extract("top.txt", out));

    // The text starts with the signature of a local file header but has no central directory, so
    // open must look further than the first bytes.
    tsupport::WriteBytes(dir.file("fake.zip"), "PK\x03\x04 but nothing else");
    CHECK_FALSE(reader.open(dir.file("fake.zip")));
    CHECK_FALSE(reader.isOpen());
    CHECK_FALSE(reader.fileNames(names));
    CHECK_FALSE(reader.open(dir.file("does-not-exist.zip")));
}

TEST_CASE("zip: damaged archives and lying sizes never crash the reader")
{
    tsupport::TempDir dir;
    auto rng = tsupport::MakeRng();
    const std::string path = dir.file("good.zip");
    const std::string big = Text(200000);
    const std::string noise = Noise(rng, 5000);
    {
        vx::ZipFileWriter w;
        w.create(path);
        REQUIRE(w.addFile("big.svg", big));
        REQUIRE(w.addFile("noise.bin", noise));
    }
    const std::string good = tsupport::ReadBytes(path);
    for (int round = 0; round < 300; ++round) {
        std::string bad = good;
        // Every third round cuts the file to between 0 and size - 1 bytes. The others change up to
        // three bytes: the loop bound is drawn anew on each pass, from 1 to 3, so the first change
        // always happens and a fourth never does. The XOR value is 1 to 255, never 0, so each step
        // really alters its byte.
        if (round % 3 == 0)
            bad.resize(std::size_t(rng() % bad.size()));
        else
            for (int k = 0; k < 1 + int(rng() % 3); ++k)
                bad[std::size_t(rng() % bad.size())] ^= char(1 + rng() % 255);
        const std::string damaged = dir.file("bad.zip");
        tsupport::WriteBytes(damaged, bad);
        vx::ZipFileReader reader;
        // Refusing the archive is a valid outcome. Damage can also land in bytes that do not
        // affect an entry, so a successful extract is allowed too, provided the data is unchanged.
        if (!reader.open(damaged))
            continue;
        std::vector<std::string> names;
        reader.fileNames(names);
        std::string out;
        if (reader.extract("big.svg", out))
            CHECK(out == big); // the CRC and the stated size catch changed data
        if (reader.extract("noise.bin", out))
            CHECK(out == noise);
    }

    // A central directory claiming 2 GB for a small entry: refused without allocating the claim.
    const std::string liar = dir.file("liar.zip");
    // The uncompressed size is stored twice, at offset 24 of the central header and offset 22 of
    // the local one. Both are patched, so the reader cannot find the lie by comparing them. The
    // first match of each signature belongs to big.svg, the entry added first.
    const auto py = tsupport::RunPython(R"(
import sys, struct
b = bytearray(open(sys.argv[1], 'rb').read())
i = b.find(b'PK\x01\x02')
struct.pack_into('<I', b, i + 24, 0x7FFFFFF0)
j = b.find(b'PK\x03\x04')
struct.pack_into('<I', b, j + 22, 0x7FFFFFF0)
open(sys.argv[2], 'wb').write(b)
)",
                                        {path, liar});
    REQUIRE(py.exitCode == 0);
    vx::ZipFileReader reader;
    // The reader may refuse the archive at open or only at extract; in the second case the output
    // must keep its old value.
    if (reader.open(liar)) {
        std::string out = "kept";
        CHECK_FALSE(reader.extract("big.svg", out));
        CHECK(out == "kept");
    }
}
