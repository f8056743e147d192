#pragma once
// A small library on disk for the library tests: a database made by Python's sqlite3 with rows of
// one, none and two folder levels, and a user folder with a category, a lower-case category, a
// drawing at its root and entries that are no drawings.

#include "library/Library.h"

#include "base/db/sqlite.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QDir>
#include <QString>

#include <memory>
#include <string>

namespace libtest {

inline std::string svgText(const std::string& body)
{
    return "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50'>" + body + "</svg>\n";
}

const std::string kCat = svgText("<rect x='5' y='5' width='90' height='40'/>");
const std::string kDog = svgText("<circle cx='50' cy='25' r='20'/>");
const std::string kSign = svgText("<polygon points='0,0 100,25 0,50'/>");
const std::string kOwl = svgText("<ellipse cx='50' cy='25' rx='40' ry='20'/>");
const std::string kLoose = svgText("<line x1='0' y1='0' x2='100' y2='50' stroke='black'/>");

inline QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

struct LibraryFixture
{
    tsupport::TempDir dir;
    std::string dbPath = dir.file("fixture.db");
    QString cache = q(dir.file("lcache"));
    QString user = q(dir.file("library/"));

    LibraryFixture()
    {
        const auto made = tsupport::RunPython(R"py(
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
con.execute("CREATE TABLE elements (name TEXT, data BLOB)")
cat, dog = sys.argv[2].encode(), sys.argv[3].encode()
con.executemany("INSERT INTO elements VALUES (?, ?)", [
    ("./Animals/cat.svg", cat), ("cat.svg", cat), ("A/B/cat.svg", cat),
    ("Animals/dog.svg", dog), ("./Animals/notes.txt", b"not a drawing")])
con.commit()
)py",
                                              {dbPath, kCat, kDog});
        REQUIRE(made.exitCode == 0);
        QDir().mkpath(user + "Signs");
        QDir().mkpath(user + "birds");
        QDir().mkpath(user + "Fake.svg"); // a folder named like a drawing
        tsupport::WriteBytes(dir.file("library/Signs/Open Sign.SVG"), kSign);
        tsupport::WriteBytes(dir.file("library/birds/owl.svg"), kOwl);
        tsupport::WriteBytes(dir.file("library/loose.svg"), kLoose);
        tsupport::WriteBytes(dir.file("library/Signs/readme.txt"), "no drawing");
    }

    std::shared_ptr<db::Sqlite> openDatabase() const { return db::Sqlite::create(dbPath, true); }

    // The database, then the user folder, as the design-library command fills the library.
    std::shared_ptr<Library> indexed() const
    {
        auto library = std::make_shared<Library>(cache);
        library->indexDatabase(openDatabase(), {});
        library->indexFolder(user, {});
        return library;
    }
};

} // namespace libtest
