// The URL-list format of the web import: what each kind of line does, how lines are numbered in
// the errors, and the file read as text.
#include "commands/files/import/UrlList.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

namespace {

// Feeds list texts through urllist and compares what comes out with expected strings. Table rows
// go from text through splitLines to parse, and the helpers turn the records and errors into plain
// strings, so a row compares in one step and a failure prints readably. The second test starts
// from bytes on disk and uses readLines in place of splitLines, handing its lines to the same
// parse.
struct Case
{
    const char* what;
    const char* text;
    // "category|name|url" per record.
    std::vector<std::string> records;
    // Whole messages, "Line N: " and the text of the line, in the order of the lines.
    std::vector<std::string> errors;
};

std::vector<std::string> flatten(const urllist::ParsedList& parsed)
{
    std::vector<std::string> out;
    for (const urllist::UrlRecord& r : parsed.records)
        out.push_back((r.category + "|" + r.name + "|" + r.url).toStdString());
    return out;
}

std::vector<std::string> errorsOf(const urllist::ParsedList& parsed)
{
    std::vector<std::string> out;
    for (const QString& e : parsed.errors)
        out.push_back(e.toStdString());
    return out;
}

} // namespace

TEST_CASE("URL list: every kind of line, numbered as the user counts non-empty lines")
{
    const Case cases[] = {
        {"empty text", "", {}, {}},
        {"comments and categories only", "# a\n// b\n[Animals]\n", {}, {}},
        {"before any category",
         "Cat = https://example.com/cat.svg",
         {"Uncategorized|Cat|https://example.com/cat.svg"},
         {}},
        {"a category applies to what follows",
         "Cat=https://a/c.svg\n[Animals]\nDog =  https://a/d.svg\n",
         {"Uncategorized|Cat|https://a/c.svg", "Animals|Dog|https://a/d.svg"},
         {}},
        {"a category of one space", "[ ]\nx=https://a/x", {" |x|https://a/x"}, {}},
        {"the category between the first [ and the last ]",
         "[a]b]\nx=https://a/x",
         {"a]b|x|https://a/x"},
         {}},
        {"capital scheme",
         "Owl=HTTPS://A.example/owl.svg",
         {"Uncategorized|Owl|HTTPS://A.example/owl.svg"},
         {}},
        {"plain http", "Owl=http://a/owl.svg", {"Uncategorized|Owl|http://a/owl.svg"}, {}},
        {"split at the last = before an address",
         "a=https://x/?q=https://y/z.svg",
         {"Uncategorized|a=https://x/?q|https://y/z.svg"},
         {}},
        {"an = inside the address stays in it", "a=https://x/?q=1", {"Uncategorized|a|https://x/?q=1"}, {}},
        {"ftp is an error", "\n\n# c\nOwl=ftp://a/owl.svg", {}, {"Line 2: Owl=ftp://a/owl.svg"}},
        {"blank lines are not counted",
         "\n \n[A]\n\n\nx=https://a/x\nnonsense\n",
         {"A|x|https://a/x"},
         {"Line 3: nonsense"}},
        {"CR LF line ends", "[A]\r\nx=https://a/x\r\nbad\r\n", {"A|x|https://a/x"}, {"Line 3: bad"}},
        {"no address after the scheme", "x=https://", {}, {"Line 1: x=https://"}},
        {"no name", "=https://a/x", {}, {"Line 1: =https://a/x"}},
        {"brackets with nothing between", "[]", {}, {"Line 1: []"}},
        {"text after the category", "[A] more", {}, {"Line 1: [A] more"}},
        {"a comment marker inside a line is no comment", "x # y", {}, {"Line 1: x # y"}},
        {"errors in order", "a\n[B]\nb", {}, {"Line 1: a", "Line 3: b"}},
    };
    for (const Case& c : cases) {
        // Names the row when a check fails, as the rows share the same two CHECK lines.
        CAPTURE(c.what);
        const urllist::ParsedList parsed = urllist::parse(urllist::splitLines(QString::fromUtf8(c.text)));
        CHECK(flatten(parsed) == c.records);
        CHECK(errorsOf(parsed) == c.errors);
    }
}

TEST_CASE("URL list: a file is read trimmed, without its empty lines, as UTF-8")
{
    tsupport::TempDir dir;
    // Mixes spaces, a tab, CR LF and a blank line, with the a-umlaut as its two UTF-8 bytes.
    tsupport::WriteBytes(dir.file("list.txt"), "  [Tiere]  \r\n\r\n\tK\xC3\xA4tzchen = https://a/k.svg \r\n");
    const QStringList lines = urllist::readLines(QString::fromStdString(dir.file("list.txt")));
    CHECK(lines == QStringList{"[Tiere]", QString::fromUtf8("K\xC3\xA4tzchen = https://a/k.svg")});
    const urllist::ParsedList parsed = urllist::parse(lines);
    REQUIRE(parsed.records.size() == 1);
    // The space before the = is gone from the name as well; that trimming is done by parse, since
    // the line still has it.
    CHECK(parsed.records[0].name == QString::fromUtf8("K\xC3\xA4tzchen"));

    // A missing file gives the same empty list as the blank one below, so the list alone does not
    // tell them apart.
    CHECK(urllist::readLines(QString::fromStdString(dir.file("missing.txt"))).isEmpty());
    tsupport::WriteBytes(dir.file("blank.txt"), "\n  \r\n\t\n");
    CHECK(urllist::readLines(QString::fromStdString(dir.file("blank.txt"))).isEmpty());
}
