/*
 * Checks the vx helpers for number and hexadecimal text, rounding, paths, files and web addresses.
 * Pure text functions run through tables, while file functions work on real files in a temporary
 * directory, with Python or direct system calls as an independent witness. Several cases also
 * check that a failed call leaves existing files and output strings as they were.
 */
#include "base/fileutil.h"
#include "base/numeric.h"
#include "base/str.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

TEST_CASE("fileutil: StrToDouble table")
{
    struct Case
    {
        const char* text;
        double expected;
    };
    // The longest numeric prefix counts and the rest is ignored, so "12abc" is 12 and "1e" is 1;
    // with no number the result is 0. Leading spaces and tabs are skipped but a newline is not,
    // and a comma works as a decimal point.
    const Case cases[] = {
        {"", 0.0},
        {"  -12,5", -12.5},
        {".25", 0.25},
        {"3.e2", 300.0},
        {"1e", 1.0},
        {"abc", 0.0},
        {"+-3", 0.0},
        {"\t 7", 7.0},
        {"\n7", 0.0},
        {"1,5e1", 15.0},
        {"12abc", 12.0},
        {"- 3", 0.0},
        {",", 0.0},
        {"2.5E-1", 0.25},
        {"2e +2", 200.0}, // the exponent is read as strtol reads it
        {"4e-x", 4.0},
        {"0e400", 0.0}, // not 0 x infinity
        {"1e400", HUGE_VAL},
        {"-7.75mm", -7.75},
        // Digit runs past the 64-bit range: no overflow, the nearest double.
        {"123456789012345678901234567890", 1.2345678901234568e29},
        {"99999999999999999999", 1e20},
        {"0.0000000000000000000000123", 1.23e-23},
        {"1.00000000000000000000000000001", 1.0},
        {"-18446744073709551616", -18446744073709551616.0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        CHECK(vx::StrToDouble(c.text) == c.expected);
    }
    CHECK(vx::StrToDouble(nullptr) == 0.0);
    // 400 nines exceed the largest double, about 1.8e308, so the result is infinity and not a
    // wrapped or cut number.
    const std::string longRun(400, '9');
    CHECK(vx::StrToDouble(longRun.c_str()) == HUGE_VAL);
}

TEST_CASE("fileutil: Round, angles and commas")
{
    struct Case
    {
        double value;
        int decimals;
        double expected;
    };
    // Halves round away from zero, as 2.5 to 3 and -0.5 to -1. Negative decimals round to the left
    // of the point: 1234.5 with -1 gives 1230.
    const Case cases[] = {
        {1.005, 2, 1.0},    {2.5, 0, 3.0},   {-0.5, 0, -1.0},      {0.125, 2, 0.13},  {2.345, 2, 2.35},
        {-2.345, 2, -2.35}, {0.004, 2, 0.0}, {1234.5, -1, 1230.0}, {1e300, 2, 1e300},
    };
    for (const Case& c : cases) {
        CAPTURE(c.value);
        CAPTURE(c.decimals);
        CHECK(vx::Round(c.value, c.decimals) == doctest::Approx(c.expected).epsilon(1e-15));
    }
    CHECK(vx::DegToRad(180.0) == 3.141592653589793);
    CHECK(vx::RadToDeg(3.141592653589793) == 180.0);
    CHECK(vx::DegToRad(90.0) == 90.0 * 3.141592653589793 / 180.0);

    CHECK(vx::ReplaceCommaWithPoint(std::string("1,5,6")) == "1.5.6");
    CHECK(vx::ReplaceCommaWithPoint(std::wstring(L"2,5")) == L"2.5");
    // This overload edits its argument in place, so it needs a writable array and not a literal.
    char buffer[] = "3,25";
    vx::ReplaceCommaWithPoint(buffer);
    CHECK(std::string(buffer) == "3.25");
    CHECK(vx::FloatToString(0.1f, 3) == "0.100");
    // The sign survives rounding to zero here, unlike in Dimension::ToString.
    CHECK(vx::FloatToString(-1.0f / 3.0f, 0) == "-0");
}

TEST_CASE("fileutil: hexadecimal text")
{
    struct Case
    {
        const char* text;
        std::int64_t narrow;
        // Kept apart from `narrow` because the two forms differ on lower case: "1f" is 31 as
        // narrow text but refused as wide text.
        std::int64_t wide;
    };
    // -1 marks refused text, while empty text is 0. Leading zeros do not count towards the size
    // limit, so a long run of them before FF still gives 255.
    const Case cases[] = {
        {"", 0, 0},
        {"1f", 31, -1},
        {"1F", 31, 31},
        {"G1", -1, -1},
        {":1", -1, -1},
        {"1 ", -1, -1},
        {"00000000000000000000FF", 255, 255},
        {"7FFFFFFFFFFFFFFF", INT64_MAX, INT64_MAX},
        {"8000000000000000", -1, -1}, // beyond the signed range: refused, not wrapped
        {"FFFFFFFFFFFFFFFFFFFF", -1, -1},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        CHECK(vx::HexToLong(c.text) == c.narrow);
        CHECK(vx::HexToLong(std::string(c.text)) == c.narrow);
        CHECK(vx::HexToLong(vx::ToWide(c.text)) == c.wide);
    }
    // The explicit length puts the NUL and "zz" inside the string; reading stops at the NUL,
    // leaving 1F = 31.
    CHECK(vx::HexToLong(std::string("1F\0zz", 5)) == 31);

    CHECK(vx::ToHex(0) == "0");
    CHECK(vx::ToHex(255) == "FF");
    CHECK(vx::ToHex(4096) == "1000");
    CHECK(vx::ToHex(0xFFFFFFFFu) == "FFFFFFFF");
    CHECK(vx::BytesToHex({0x0A, 0xFF}, " ") == "0A FF");
    // A null separator means none. A separator goes only between bytes, so a single byte has none.
    CHECK(vx::BytesToHex({0x0A, 0xFF}, nullptr) == "0AFF");
    CHECK(vx::BytesToHex({0x5C}, ", ") == "5C");
    CHECK(vx::BytesToHex({}, " ").empty());
    CHECK(vx::IsDigit('0'));
    CHECK(vx::IsDigit(L'9'));
    CHECK_FALSE(vx::IsDigit('a'));
    CHECK_FALSE(vx::IsDigit(wchar_t(0x0663))); // ARABIC-INDIC DIGIT THREE
}

TEST_CASE("fileutil: reading, writing and deleting by wide path")
{
    tsupport::TempDir dir;
    const std::wstring path = vx::ToWide(dir.path()) + L"/Fr\u00E4s \u20AC.bin";
    // The length is given because the data begins with a NUL. That byte, 0xFF and the line ending
    // would expose handling as a C string or as translated text.
    const std::string data("\0\x01\xFFtext\r\n", 9);
    REQUIRE(vx::WriteFile(path, data));

    // The name on disk is the exact UTF-8 of the wide path.
    const auto listing =
        tsupport::RunPython("import os,sys; print(os.listdir(sys.argv[1].encode())[0].hex())", {dir.path()});
    REQUIRE(listing.exitCode == 0);
    // Hexadecimal keeps the name clear of any output encoding: c3a4 is the a with umlaut and
    // e282ac the euro sign.
    CHECK(listing.out == "4672c3a47320e282ac2e62696e\n");

    // Filled beforehand to show that a successful read replaces the content rather than appending
    // to it.
    std::string read = "stale";
    REQUIRE(vx::ReadFile(path, read));
    CHECK(read == data);
    CHECK(vx::ReadFile(vx::ToUTF8(path), read));
    CHECK(vx::FileExists(path.c_str()));
    CHECK_FALSE(vx::IsAsciiFile(path.c_str()));

    FILE* file = vx::wfopen(path, "rb");
    REQUIRE(file);
    std::fclose(file);
    file = vx::fopen(vx::ToUTF8(path), "rb");
    REQUIRE(file);
    std::fclose(file);

    CHECK(vx::DeleteFile(path));
    CHECK_FALSE(vx::FileExists(path.c_str()));
    CHECK_FALSE(vx::DeleteFile(path)); // missing: false from both forms
    CHECK_FALSE(vx::DeleteFile(path.c_str()));
    // Written again so that the pointer form of DeleteFile gets a file to delete too.
    REQUIRE(vx::WriteFile(path, ""));
    CHECK(vx::DeleteFile(path.c_str()));

    read = "stale";
    CHECK_FALSE(vx::ReadFile(path, read));
    CHECK(read == "stale");
    CHECK_FALSE(vx::ReadFile(dir.path(), read)); // a directory opens but cannot be read
    CHECK(read == "stale");
    // A directory does not count as an existing file.
    CHECK_FALSE(vx::FileExists(vx::ToWide(dir.path()).c_str()));
    CHECK_FALSE(vx::WriteFile(vx::ToWide(dir.path()) + L"/missing/x.bin", data));
}

TEST_CASE("fileutil: WriteFile reports a failing write")
{
    // /dev/full opens but refuses every byte; the loss must not be reported as success.
    REQUIRE(vx::FileExists(L"/dev/null") == false);
    // Two sizes, because with buffered output a single byte may be refused only at the flush or
    // close, whereas a large block already fails while being written.
    CHECK_FALSE(vx::WriteFile(L"/dev/full", std::string(100000, 'x')));
    CHECK_FALSE(vx::WriteFile(L"/dev/full", "x"));
}

TEST_CASE("fileutil: paths that do not convert exactly are refused")
{
    tsupport::TempDir dir;
    const std::wstring base = vx::ToWide(dir.path());
    // A file named as the tolerant encoder would spell the bad path.
    tsupport::WriteBytes(dir.file("a?b"), "bytes");
    // The file that would be hit if a path were cut at its NUL, as `withNul` would be.
    tsupport::WriteBytes(dir.file("x"), "bytes");
    // 0x110000 is one past the last Unicode code point, so it has no UTF-8 form.
    const std::wstring bad = base + L"/a" + wchar_t(0x110000) + L"b";
    const std::wstring withNul = base + std::wstring(L"/x\0y", 4);

    CHECK(vx::wfopen(bad, "rb") == nullptr);
    CHECK(vx::wfopen(withNul, "rb") == nullptr);
    CHECK(vx::fopen(vx::ToUTF8(withNul), "rb") == nullptr);
    CHECK_FALSE(vx::FileExists(bad.c_str()));
    // 1 is the time reported for a file that cannot be examined, here and for a missing one.
    CHECK(vx::GetFileTime(bad) == 1);
    CHECK_FALSE(vx::IsAsciiFile(bad.c_str()));
    CHECK_FALSE(vx::DeleteFile(bad.c_str()));
    CHECK_THROWS_AS(vx::ToUTF8Std(bad), std::range_error);
    std::string out;
    // With an unencodable path the std::wstring forms throw, while DeleteFile on a pointer returns
    // false. An embedded NUL gives false without a throw.
    CHECK_THROWS_AS(vx::ReadFile(bad, out), std::range_error);
    CHECK_THROWS_AS(vx::WriteFile(bad, "x"), std::range_error);
    CHECK_THROWS_AS(vx::DeleteFile(bad), std::range_error);
    CHECK_FALSE(vx::DeleteFile(withNul));
    CHECK_FALSE(vx::WriteFile(withNul, "overwritten"));

    // Neither decoy may have been deleted or overwritten by the refused calls.
    CHECK(tsupport::ReadBytes(dir.file("a?b")) == "bytes");
    CHECK(tsupport::ReadBytes(dir.file("x")) == "bytes");
    // A lone surrogate is not refused: it is encoded as three bytes like any other value in its
    // range.
    CHECK(vx::ToUTF8Std(std::wstring(1, wchar_t(0xD800))) == "\xED\xA0\x80");
}

TEST_CASE("fileutil: file tests and times")
{
    tsupport::TempDir dir;
    const std::wstring empty = vx::ToWide(dir.file("empty.txt"));
    const std::wstring ascii = vx::ToWide(dir.file("ascii.txt"));
    const std::wstring high = vx::ToWide(dir.file("high.txt"));
    tsupport::WriteBytes(dir.file("empty.txt"), "");
    // 0x7F is the highest ASCII value. It stands after 100000 other bytes so that the scan has to
    // reach the end of a large file.
    tsupport::WriteBytes(dir.file("ascii.txt"), std::string(100000, 'a') + "\x7F");
    tsupport::WriteBytes(dir.file("high.txt"), "\xC3");
    CHECK(vx::IsAsciiFile(empty.c_str()));
    CHECK(vx::IsAsciiFile(ascii.c_str()));
    CHECK_FALSE(vx::IsAsciiFile(high.c_str()));
    CHECK_FALSE(vx::IsAsciiFile(vx::ToWide(dir.path()).c_str()));
    CHECK_FALSE(vx::IsAsciiFile(vx::ToWide(dir.file("missing")).c_str()));

    const auto stat = tsupport::RunPython("import os,sys; print(int(os.stat(sys.argv[1]).st_mtime))",
                                          {dir.file("ascii.txt")});
    REQUIRE(stat.exitCode == 0);
    CHECK(std::to_string(vx::GetFileTime(ascii)) + "\n" == stat.out);
    CHECK(vx::GetFileTime(ascii.c_str()) == vx::GetFileTime(ascii));
    CHECK(vx::GetFileTime(vx::ToWide(dir.file("missing"))) == 1);
}

TEST_CASE("fileutil: GetCwd beyond 1024 bytes")
{
    const std::string start = vx::GetCwd();
    const auto python = tsupport::RunPython("import os; print(os.getcwd())");
    REQUIRE(python.exitCode == 0);
    CHECK(start + "\n" == python.out);

    tsupport::TempDir dir;
    std::string deep = dir.path();
    // Each round adds 101 bytes, so the path passes 1500 while every single name stays at 100,
    // within the usual limit of 255.
    while (deep.size() <= 1500) {
        deep += "/" + std::string(100, 'd');
        REQUIRE(::mkdir(deep.c_str(), 0700) == 0);
    }
    REQUIRE(::chdir(deep.c_str()) == 0);
    // Taken between the two directory changes and checked only after the return, so that a failed
    // check cannot leave the process in the deep directory.
    const std::string got = vx::GetCwd();
    REQUIRE(::chdir(start.c_str()) == 0);
    CHECK(got.size() > 1024);
    CHECK(got.substr(got.size() - 100) == std::string(100, 'd'));
}

TEST_CASE("fileutil: OpenURL refuses what is not a web or mail address")
{
    // The test program has no desktop (no GUI application), and nothing below may open anything.
    const char* refused[] = {
        "file:///etc/passwd",         "javascript:alert(1)", "ftp://example.org/", "http://", "not a url", "",
        "x-scheme-handler:$(reboot)", "https://exa mple.org"};
    // Covers other schemes, a web scheme with no host after it, text that is no address at all,
    // and a blank inside a host name.
    for (const char* url : refused) {
        CAPTURE(url);
        CHECK_FALSE(vx::OpenURL(url));
    }
    CHECK_FALSE(vx::OpenURL("https://example.org/")); // no desktop services in a console program
}

TEST_CASE("fileutil: WriteFileAtomic replaces a file whole")
{
    tsupport::TempDir dir;
    // Lists the directory so that the end of the case can show that no temporary file was left
    // behind, even by the failed writes.
    const auto entries = [&] {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(dir.path().c_str())) {
            while (const dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    names.push_back(e->d_name);
            ::closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::string path = dir.file("tools.json");

    CHECK(vx::WriteFileAtomic(path, "first"));
    CHECK(tsupport::ReadBytes(path) == "first");
    // An unusual mode, to show that replacing the content keeps the permissions of the existing
    // file.
    REQUIRE(::chmod(path.c_str(), 0640) == 0);
    CHECK(vx::WriteFileAtomic(std::wstring(path.begin(), path.end()), std::string("second\0x", 8)));
    CHECK(tsupport::ReadBytes(path) == std::string("second\0x", 8));
    struct stat info;
    REQUIRE(::stat(path.c_str(), &info) == 0);
    CHECK((info.st_mode & 07777) == 0640);
    CHECK(vx::WriteFileAtomic(path, ""));
    CHECK(tsupport::ReadBytes(path).empty());

    // A link stays a link; the file it names gets the data.
    const std::string link = dir.file("link.json");
    REQUIRE(::symlink(path.c_str(), link.c_str()) == 0);
    CHECK(vx::WriteFileAtomic(link, "through the link"));
    CHECK(tsupport::ReadBytes(path) == "through the link");
    // lstat looks at the link itself; stat would follow it and report the file behind it.
    REQUIRE(::lstat(link.c_str(), &info) == 0);
    CHECK(S_ISLNK(info.st_mode));

    const std::string folder = dir.file("folder");
    REQUIRE(::mkdir(folder.c_str(), 0755) == 0);
    CHECK_FALSE(vx::WriteFileAtomic(folder, "x"));
    CHECK_FALSE(vx::WriteFileAtomic(dir.file("missing/tools.json"), "x"));
    CHECK_FALSE(vx::WriteFileAtomic(std::string(), "x"));
    CHECK_FALSE(vx::WriteFileAtomic(std::string("a\0b", 3), "x"));
    // Here the wide form returns false for an unencodable path, whereas WriteFile throws.
    CHECK_FALSE(vx::WriteFileAtomic(std::wstring(L"bad\x110000"), "x"));
    CHECK(entries() == std::vector<std::string>{"folder", "link.json", "tools.json"});
}

TEST_CASE("fileutil: ReadRegularFile reads regular files only, within a size, and never waits")
{
    tsupport::TempDir dir;
    // 200003 bytes. A limit of exactly that size is accepted and 200002 is refused, so the limit
    // is inclusive.
    const std::string data = std::string(200000, 'x') + "end";
    tsupport::WriteBytes(dir.file("plain"), data);
    // Nobody writes to this pipe, so an ordinary blocking open for reading would wait for ever.
    REQUIRE(::mkfifo(dir.file("fifo").c_str(), 0600) == 0);
    // A link to itself, which the system gives up on with its own error text.
    REQUIRE(::symlink("loop", dir.file("loop").c_str()) == 0);
    REQUIRE(::symlink("plain", dir.file("link").c_str()) == 0);
    // A link to a device that never ends: links are followed, but what they lead to must still be
    // a regular file.
    REQUIRE(::symlink("/dev/zero", dir.file("zero").c_str()) == 0);

    struct Case
    {
        std::string path;
        std::size_t limit;
        vx::ReadStatus status;
        const char* error;
    } cases[] = {
        {dir.file("plain"), data.size(), vx::ReadStatus::Read, ""},
        {dir.file("plain"), data.size() - 1, vx::ReadStatus::TooLarge, "larger than 200002 bytes"},
        {dir.file("link"), data.size(), vx::ReadStatus::Read, ""},
        {dir.file("fifo"), data.size(), vx::ReadStatus::NotRegular, "not a regular file"},
        {dir.file("zero"), data.size(), vx::ReadStatus::NotRegular, "not a regular file"},
        {dir.path(), data.size(), vx::ReadStatus::NotRegular, "not a regular file"},
        {dir.file("loop"), data.size(), vx::ReadStatus::CannotRead, "Too many levels of symbolic links"},
        {dir.file("missing"), data.size(), vx::ReadStatus::CannotRead, "No such file or directory"},
        {std::string("a\0b", 3), data.size(), vx::ReadStatus::CannotRead, "no such file"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.path);
        std::string out = "kept", error;
        CHECK(vx::ReadRegularFile(c.path, c.limit, out, &error) == c.status);
        CHECK(error == c.error);
        // The output string changes only on success; every other status must leave "kept" in
        // place.
        CHECK(out == (c.status == vx::ReadStatus::Read ? data : std::string("kept")));
    }
}
