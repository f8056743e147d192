/*
 * Indexes small sets of drawings through Library and checks the resulting rows, the stored text,
 * the thumbnail files and what an import leaves on disk. Apart from the path table and the
 * application test, each test builds a LibraryFixture in a temporary folder, hands its cache
 * folder to a Library, fills that from the database, the user folder or both, and reads entries
 * back by row number. Expected hashes and row counts come from Python and the sqlite3 shell, so
 * the code is not measured against itself. Two Library objects given the same cache folder share
 * its thumbnail files.
 */
#include "library/Library.h"

#include "library_fixture.h"
#include "shell/QuarvelApp.h"

#include <doctest/doctest.h>

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace libtest;

namespace {

// One library entry reduced to plain strings, so that whole lists can be compared with one CHECK
// and a failure prints readable text.
struct Row
{
    std::string category, name, source;
    bool operator==(const Row& o) const
    {
        return category == o.category && name == o.name && source == o.source;
    }
};

// Called by doctest when a comparison of rows fails; maybe_unused keeps the compiler quiet if
// nothing in this file ends up calling it.
[[maybe_unused]] std::ostream& operator<<(std::ostream& os, const Row& r)
{
    return os << "[" << r.category << "|" << r.name << "|" << r.source << "]";
}

// Copies the entries in list order, so a comparison with an expected vector checks the sorting as
// well as the content.
std::vector<Row> rows(const Library& library)
{
    std::vector<Row> out;
    for (int i = 0; i < library.count(); ++i)
        out.push_back({library.categoryAt(i).toStdString(), library.nameAt(i).toStdString(),
                       library.sourceAt(i).toStdString()});
    return out;
}

// Python's own reading of the keys: sha256 over the seed as '<i' and the bytes.
std::string pythonHash(int seed, const std::string& data)
{
    // '<i' packs the seed as four little-endian bytes, so 250 becomes fa 00 00 00 in front of the
    // text. The empty end keeps a line feed out of the output, which can then be compared as it
    // is.
    const auto r = tsupport::RunPython("import hashlib, struct, sys\n"
                                       "print(hashlib.sha256(struct.pack('<i', int(sys.argv[1])) + "
                                       "sys.argv[2].encode()).hexdigest(), end='')",
                                       {std::to_string(seed), data});
    REQUIRE(r.exitCode == 0);
    return r.out;
}

// Collects paths relative to the folder, hidden files included. Folders themselves are not listed,
// so an empty one leaves no trace here, and the set makes the result independent of the order the
// disk returns.
std::set<std::string> filesBelow(const QString& folder)
{
    std::set<std::string> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.insert(QDir(folder).relativeFilePath(it.next()).toStdString());
    return out;
}

} // namespace

TEST_CASE("indexing the database keeps rows of one folder level with their source as stored")
{
    LibraryFixture fx;
    Library library(fx.cache);
    std::vector<std::pair<int, int>> calls;
    // The callback records each progress call, so that both the number of calls and their order
    // can be checked further down.
    library.indexDatabase(fx.openDatabase(), [&](int index, int total) { calls.emplace_back(index, total); });

    // "cat.svg" has no folder and "A/B/cat.svg" two; "notes.txt" is no drawing.
    CHECK(rows(library) == std::vector<Row>{{"Animals", "cat", "DB:./Animals/cat.svg"},
                                            {"Animals", "dog", "DB:Animals/dog.svg"}});
    CHECK(library.dataAt(0) == q(kCat));
    CHECK(library.dataAt(1) == q(kDog));

    // Every row is announced, counted as the sqlite3 shell counts them.
    const auto shell = tsupport::RunProgram("/usr/bin/sqlite3", {fx.dbPath, "select count(*) from elements"});
    REQUIRE(shell.exitCode == 0);
    // The shell prints the number with a line feed after it; stoi stops reading there.
    const int total = std::stoi(shell.out);
    // The fixture inserts five rows and two of them become entries. Progress therefore has to run
    // from (0, 5) to (4, 5), with skipped rows counted too.
    CHECK(total == 5);
    REQUIRE(calls.size() == std::size_t(total));
    for (int i = 0; i < total; ++i)
        CHECK(calls[std::size_t(i)] == std::make_pair(i, total));

    // Thumbnails are filed under Python's hash of the text with seed 250; content keys use seed 0.
    CHECK(library.thumbnailKeyAt(0).toStdString() == pythonHash(250, kCat));
    CHECK(QFileInfo::exists(fx.cache + "/" + library.thumbnailKeyAt(0) + ".png"));
    // The drawing is 100 by 50, yet its thumbnail is a full square.
    CHECK(library.thumbnail(library.thumbnailKeyAt(0)).size() == QSize(250, 250));
    CHECK(Library::textHash(q(kCat), 0).toStdString() == pythonHash(0, kCat));
    CHECK(library.categories() == QStringList{"Animals"});
}

TEST_CASE("a database that is missing, closed or without the table adds nothing")
{
    LibraryFixture fx;
    tsupport::TempDir other;
    const std::string empty = other.file("empty.db");
    REQUIRE(tsupport::RunPython(
                "import sqlite3, sys; sqlite3.connect(sys.argv[1]).execute('create table t(x)')", {empty})
                .exitCode == 0);
    // Three ways to have no usable table: a null pointer, a path where no file exists, and a real
    // database that holds only the table t. Each gets a Library of its own, and the progress
    // callback must stay silent as well.
    for (const auto& database :
         {std::shared_ptr<db::Sqlite>(), db::Sqlite::create(other.file("missing.db"), true),
          db::Sqlite::create(empty, true)}) {
        Library library(fx.cache);
        int calls = 0;
        library.indexDatabase(database, [&](int, int) { ++calls; });
        CHECK(library.count() == 0);
        CHECK(calls == 0);
    }
}

TEST_CASE("the user folder and the database make one list, ordered by category, then name")
{
    LibraryFixture fx;
    Library library(fx.cache);
    // An empty callback is allowed; callers that show no progress pass {}.
    library.indexDatabase(fx.openDatabase(), {});
    // The spy is attached after the database was indexed, so it counts only the signals that
    // indexFolder causes.
    QSignalSpy changed(&library, &Library::changed);
    int lastTotal = -1;
    // Starting from -1 shows that the callback really ran. Only a positive total is asked for,
    // because the folder also holds entries that are no drawings.
    library.indexFolder(fx.user, [&](int, int total) { lastTotal = total; });
    CHECK(lastTotal > 0);
    CHECK(changed.count() == 4); // three drawings added, then the sort

    // The fixture's user path ends in a slash, so file names can be appended directly.
    const std::string root = fx.user.toStdString();
    // Case-sensitive: "birds" after "Signs"; the root drawing has the empty category.
    CHECK(rows(library) == std::vector<Row>{{"", "loose", root + "loose.svg"},
                                            {"Animals", "cat", "DB:./Animals/cat.svg"},
                                            {"Animals", "dog", "DB:Animals/dog.svg"},
                                            {"Signs", "Open Sign", root + "Signs/Open Sign.SVG"},
                                            {"birds", "owl", root + "birds/owl.svg"}});
    // For the dialog the categories ignore case; the root adds none.
    CHECK(library.categories() == QStringList{"Animals", "birds", "Signs"});

    // Row numbers refer to the sorted list above: 3 is the sign and 4 the owl.
    CHECK(library.dataAt(3) == q(kSign));
    CHECK(library.thumbnailKeyAt(3).toStdString() == pythonHash(250, kSign));
    CHECK(Library::fileHash(library.sourceAt(3), 0).toStdString() == pythonHash(0, kSign));
    // A file that cannot be read gives an empty hash, which differs from the hash of an empty
    // text.
    CHECK(Library::fileHash(fx.user + "nothing.svg", 0).isEmpty());

    // A drawing that went away reads as empty text.
    QFile::remove(library.sourceAt(4));
    // The text is read from disk when asked for, so a file removed after indexing shows at once.
    // The row itself stays in the list.
    CHECK(library.dataAt(4).isEmpty());
}

TEST_CASE("entry paths: drawings by name, category from the folder that holds them")
{
    struct Case
    {
        const char* root;
        const char* path;
        bool accepted;
        const char* category;
        const char* name;
    };
    // The root is cut off only at the front, with or without its closing slash. What remains gives
    // the name, and the folder nearest to the file gives the category: A/B/deep.svg yields "B" and
    // "deep". Depth is no reason to refuse a path here, while indexDatabase leaves out rows two
    // folders deep. The suffix must be the last part of the name, in either case, and a path
    // shorter than its root is refused.
    const Case cases[] = {
        {"/u/library/", "/u/library/Signs/Open Sign.SVG", true, "Signs", "Open Sign"},
        {"/u/library", "/u/library/Signs/Open Sign.svg", true, "Signs", "Open Sign"},
        {"/u/library/", "/u/library/loose.svg", true, "", "loose"},
        {"/u/library", "/u/library/loose.svg", true, "", "loose"},
        {"/u/library/", "/u/library/A/B/deep.svg", true, "B", "deep"},
        {"", "Animals/cat.svg", true, "Animals", "cat"},
        {"", "C:\\x\\Win\\pic.svg", true, "Win", "pic"},
        // The root's text again further down is part of the category or the name.
        {"lib", "lib/cat/lib.svg", true, "cat", "lib"},
        {"/u/library/", "/u/library/library/u/library/x.svg", true, "library", "x"},
        {"/u/library/", "/u/library/readme.txt", false, "", ""},
        {"/u/library/", "/u/library/cat.svg.bak", false, "", ""},
        {"/u/library/long/root/", "/a.svg", false, "", ""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.path);
        // A fresh entry for each case, so no field can carry over from the case before.
        LibraryObject entry;
        REQUIRE(Library::parseEntryPath(c.root, c.path, entry) == c.accepted);
        // A refused path promises nothing about the entry, so its fields are looked at only after
        // success.
        if (c.accepted) {
            CHECK(entry.category == c.category);
            CHECK(entry.name == c.name);
            // The source keeps the path exactly as given, backslashes and suffix case included,
            // since it is used later to find the data again.
            CHECK(entry.source == c.path);
        }
    }
}

TEST_CASE("a second indexing reuses every thumbnail file")
{
    LibraryFixture fx;
    auto first = fx.indexed();
    const std::set<std::string> thumbnails = filesBelow(fx.cache);
    // Files are named by the hash of the text, so five different texts make five files.
    CHECK(thumbnails.size() == 5); // cat, dog, sign, owl, loose
    // Mark every thumbnail: a rasterised one would overwrite its mark.
    for (const std::string& name : thumbnails)
        tsupport::WriteBytes(fx.cache.toStdString() + "/" + name, "mark");

    // A new Library on the same cache folder. "mark" is no image, so a thumbnail is reused because
    // its file exists, not because it can be decoded.
    auto second = fx.indexed();
    // Unreadable thumbnails must not cost any rows.
    CHECK(second->count() == first->count());
    CHECK(filesBelow(fx.cache) == thumbnails);
    for (const std::string& name : thumbnails)
        CHECK(tsupport::ReadBytes(fx.cache.toStdString() + "/" + name) == "mark");
}

TEST_CASE("a drawing that cannot be rasterised is listed without a thumbnail")
{
    LibraryFixture fx;
    // Has to be on disk before indexed() walks the folder.
    tsupport::WriteBytes(fx.dir.file("library/Signs/broken.svg"), "this is not svg");
    auto library = fx.indexed();
    const QStringList names = [&] {
        QStringList n;
        for (int i = 0; i < library->count(); ++i)
            n << library->nameAt(i);
        return n;
    }();
    // indexOf answers -1 for a missing name, so the REQUIRE below must come before the value is
    // used as a row number.
    const int row = int(names.indexOf("broken"));
    REQUIRE(row >= 0);
    // The key exists even so, because it is made from the text and not from the picture. Callers
    // therefore have to test the image for null.
    CHECK(library->thumbnail(library->thumbnailKeyAt(row)).isNull());
    CHECK(!QFileInfo::exists(fx.cache + "/" + library->thumbnailKeyAt(row) + ".png"));
    CHECK(library->dataAt(row) == "this is not svg");
}

TEST_CASE("importing stores a drawing once per category and never overwrites another")
{
    LibraryFixture fx;
    auto library = fx.indexed();
    // doctest runs the body from the top for each SUBCASE, so every one of them starts with a
    // fresh fixture of five entries.
    const int before = library->count();
    // The same form that importSvg puts into a file name: 9 March gives "0309".
    const QString today = QDate::currentDate().toString("MMdd");
    const QString signs = fx.user + "Signs/";

    SUBCASE("the same text twice is stored once")
    {
        const QString text = q(svgText("<rect width='10' height='20'/>"));
        // Spaces around a name are trimmed, so this and the next call both mean stop.svg.
        CHECK(library->importSvg(text, "Signs", "  stop  "));
        // The answer true means that the drawing is in the category afterwards, not that a file
        // was written.
        CHECK(library->importSvg(text, "Signs", "stop"));
        CHECK(library->count() == before + 1);
        CHECK(tsupport::ReadBytes((signs + "stop.svg").toStdString()) == text.toStdString());
        CHECK(!QFileInfo::exists(signs + "stop_" + today + ".svg"));
        // Equal content already in the category: nothing new even under another name.
        CHECK(library->importSvg(q(kSign), "Signs", "copy of sign"));
        CHECK(library->count() == before + 1);
        // Another category is another matter.
        CHECK(library->importSvg(text, "Roads", "stop.svg"));
        CHECK(library->count() == before + 2);
        CHECK(library->categories().contains("Roads"));
    }
    SUBCASE("other drawings under a taken name get the date, then a counter")
    {
        const std::string first = svgText("<rect width='1' height='2'/>");
        const std::string second = svgText("<rect width='3' height='4'/>");
        const std::string third = svgText("<rect width='5' height='6'/>");
        // "Open Sign.SVG" is the fixture's own drawing.
        CHECK(library->importSvg(q(first), "Signs", "Open Sign.SVG"));
        CHECK(library->importSvg(q(second), "Signs", " Open Sign.SVG "));
        // Without a suffix the name becomes "Open Sign.svg". On a case-sensitive file system that
        // is a different file from "Open Sign.SVG", so the name is free and needs no date.
        CHECK(library->importSvg(q(third), "Signs", "Open Sign"));
        CHECK(tsupport::ReadBytes((signs + "Open Sign.SVG").toStdString()) == kSign);
        CHECK(tsupport::ReadBytes((signs + "Open Sign_" + today + ".svg").toStdString()) == first);
        CHECK(tsupport::ReadBytes((signs + "Open Sign_" + today + "_2.svg").toStdString()) == second);
        CHECK(tsupport::ReadBytes((signs + "Open Sign.svg").toStdString()) == third);
        CHECK(library->count() == before + 3);
        // Two files now differ only in the case of their suffix. Sorting moves the rows, and each
        // must keep its source and data together.
        library->sort();
        // Each entry reads its own drawing back.
        for (int i = 0; i < library->count(); ++i) {
            if (library->sourceAt(i).startsWith(signs))
                CHECK(library->dataAt(i).toStdString() ==
                      tsupport::ReadBytes(library->sourceAt(i).toStdString()));
        }
    }
    SUBCASE("categories and names stay single parts inside the user folder")
    {
        struct Case
        {
            const char* category;
            const char* name;
            bool stored;
            const char* file; // relative to the user folder
        };
        // Separators and control characters inside a part become underscores, so "../x" turns into
        // the single folder ".._x". Trimming comes into it as well: "i\r" is stored as i.svg,
        // while "   " and " .SVG" have no name left and are refused. A part that is exactly "." or
        // ".." is refused too. The empty category means the user folder itself.
        const Case cases[] = {
            {"../x", "a", true, ".._x/a.svg"},
            {"a/b", "c", true, "a_b/c.svg"},
            {"..", "d", false, ""},
            {".", "d", false, ""},
            {"Signs", "../e", true, "Signs/.._e.svg"},
            {"Signs", "f/g", true, "Signs/f_g.svg"},
            {"Signs", "..\\h", true, "Signs/.._h.svg"},
            {"Signs", "..", false, ""},
            {"Signs", "   ", false, ""},
            {"Signs", " .SVG", false, ""},
            {"Tabs\tand\nlines", "i\r", true, "Tabs_and_lines/i.svg"},
            {"", "rooted", true, "rooted.svg"},
        };
        // Taken before the first import, as the list of files that may lie outside the user and
        // cache folders.
        const std::set<std::string> outside = filesBelow(q(fx.dir.path()));
        int n = 0;
        for (const Case& c : cases) {
            CAPTURE(c.category);
            CAPTURE(c.name);
            // The radius differs in each case. With equal texts, the second import into Signs
            // would answer true without writing the file that is checked below.
            const std::string text = svgText("<circle r='" + std::to_string(++n) + "'/>");
            CHECK(library->importSvg(q(text), c.category, c.name) == c.stored);
            if (c.stored)
                CHECK(tsupport::ReadBytes(fx.user.toStdString() + c.file) == text);
        }
        // Nothing new beside the user folder, the cache and the fixture files.
        for (const std::string& f : filesBelow(q(fx.dir.path())))
            if (f.rfind("library/", 0) != 0 && f.rfind("lcache/", 0) != 0)
                CHECK_MESSAGE(outside.count(f) == 1, f);
        // rooted.svg was stored with the empty category, which is not offered as one.
        CHECK(!library->categories().contains(""));
        CHECK(!library->categories().contains(".."));
    }
    SUBCASE("a category linked outside the user folder is refused")
    {
        tsupport::TempDir elsewhere;
        // The link sits inside the user folder under an ordinary name, so cleaning the name cannot
        // catch it; the place it leads to has to be checked.
        REQUIRE(QFile::link(q(elsewhere.path()), fx.user + "Linked"));
        CHECK(!library->importSvg(q(kOwl), "Linked", "owl2"));
        CHECK(filesBelow(q(elsewhere.path())).empty());
    }
    SUBCASE("a drawing that cannot be written answers false and adds nothing")
    {
        // A file where the category folder should be: no folder is made, no file opened.
        tsupport::WriteBytes(fx.dir.file("library/Blocked"), "a file");
        CHECK(!library->importSvg(q(kOwl), "Blocked", "owl"));
        // An entry may be added only once its file is written; otherwise the list would show a
        // drawing that does not exist.
        CHECK(library->count() == before);
        CHECK(!library->categories().contains("Blocked"));
    }
}

TEST_CASE("importing before any user folder is known stores nothing")
{
    LibraryFixture fx;
    Library library(fx.cache);
    // The constructor gets only the cache folder, and no indexFolder call has named a user folder
    // yet, so there is nowhere to store the file.
    CHECK(!library.importSvg(q(kOwl), "birds", "owl"));
    CHECK(library.count() == 0);
}

TEST_CASE("the application's database and folders serve the library as the design-library command fills it")
{
    // The application object as the program makes it: its own resources folder beside the
    // executable, a data folder of the test's own.
    tsupport::TempDir data;
    // Sets the environment before dropping the instance, so the one made next sees it. It is
    // declared after the temporary folder and before everything that uses the application, so on
    // leaving the test the instance goes first and the folder afterwards.
    struct AppGuard
    {
        explicit AppGuard(const std::string& folder)
        {
            qputenv("QUARVEL_DATA_DIR", QByteArray::fromStdString(folder));
            qunsetenv("QUARVEL_RESOURCES_DIR");
            QuarvelApp::resetInstance();
        }
        ~AppGuard()
        {
            QuarvelApp::resetInstance();
            qunsetenv("QUARVEL_DATA_DIR");
        }
    } guard(data.path());
    QuarvelApp* app = QuarvelApp::instance();
    auto database = app->openLibraryDatabase();
    REQUIRE(database->isOpen());
    QDir().mkpath(app->libraryFolder() + "Mine");
    tsupport::WriteBytes((app->libraryFolder() + "Mine/owl.svg").toStdString(), kOwl);

    Library library(app->libraryCacheFolder());
    library.indexDatabase(database, {});
    library.indexFolder(app->libraryFolder(), {});

    // Both lists are sorted before they are compared, because the iterator's order is not defined
    // and the library has an order of its own. Sources from the database carry "DB:./" and the
    // path below the drawings folder.
    QStringList expected{app->libraryFolder() + "Mine/owl.svg"};
    QDirIterator it(QUARVEL_LIBRARY_DRAWINGS, {"*.svg"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        expected << "DB:./" + QDir(QUARVEL_LIBRARY_DRAWINGS).relativeFilePath(it.next());
    expected.sort();
    // Keeps the comparison from passing on an empty drawings folder.
    CHECK(expected.size() >= 5);
    QStringList sources;
    for (int i = 0; i < library.count(); ++i) {
        sources << library.sourceAt(i);
        CHECK(!library.thumbnail(library.thumbnailKeyAt(i)).isNull()); // every drawing of ours renders
        CHECK(library.dataAt(i).startsWith("<svg"));
    }
    sources.sort();
    CHECK(sources == expected);
    CHECK(library.categories().contains("Mine"));
    CHECK(library.importSvg(q(kOwl), "Mine", "owl again")); // already there
    CHECK(library.count() == expected.size());
}
