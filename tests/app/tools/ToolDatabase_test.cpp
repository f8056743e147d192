/*
 * Checks how a ToolDatabase is filled from a list of folders and how a library is taken out of it.
 * Small CSV files written to a temporary folder are loaded, in some steps together with the
 * built-in resource folder, and the resulting order, flags and machine and material lists are
 * compared. A second load starts the libraries afresh, which the cases use to show what lasts on
 * disk.
 */
#include "tools/ToolDatabase.h"

#include "testsupport.h"

#include <QDir>

#include <doctest/doctest.h>

#include <string>

namespace {
const char* const kRows = "number,diameter,metric,\n1,6,1,\n";

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

QStringList names(const ToolDatabase& db)
{
    QStringList out;
    for (const auto& lib : db)
        out << lib->fileName;
    return out;
}
} // namespace

TEST_CASE("the database loads the built-in libraries, then the user's, skipping ! and ~ names")
{
    tsupport::TempDir user;
    // Of these eight files five load. The ending is matched without regard to case and needs no
    // dot, so Tools.CSV and nodotcsv count while notes.txt does not.
    for (const char* name :
         {"!Brennick+Tarvik+Softwood.csv", "~Brennick+Tarvik+Softwood.csv", "b+M1+Hardwood.csv", "Tools.CSV",
          "a+M2+M3+Hardwood.csv", "nodotcsv", "notes.txt", "c+M1+.csv"})
        tsupport::WriteBytes(user.file(name), kRows);
    QDir(qs(user.path())).mkdir(QStringLiteral("folder.csv"));

    ToolDatabase db;
    db.load({QStringLiteral(":/r/resources/tools/"), qs(user.path()), qs(user.path() + "/missing")});
    REQUIRE(db.size() == 21 + 5);
    for (int i = 0; i < 21; ++i) {
        CHECK(db[i]->readOnly);
        CHECK(db[i]->folder == QStringLiteral(":/r/resources/tools/"));
        CHECK(db[i]->vendor == QStringLiteral("Brennick"));
    }
    CHECK(db[0]->fileName == QStringLiteral("Brennick+Any+Any.csv"));
    // The order ignores case: by character code the capital T of Tools.CSV would come first, not
    // last.
    CHECK(names(db).mid(21) == (QStringList{QStringLiteral("a+M2+M3+Hardwood.csv"),
                                            QStringLiteral("b+M1+Hardwood.csv"), QStringLiteral("c+M1+.csv"),
                                            QStringLiteral("nodotcsv"), QStringLiteral("Tools.CSV")}));
    CHECK_FALSE(db[21]->readOnly);
    CHECK(db[21]->tools.size() == 1);
    CHECK_FALSE(db[21]->tools[0]->readOnly());

    // Built-in libraries carry hidden rows and metric rows.
    int metric = 0, inch = 0;
    for (const auto& t : db[0]->tools)
        (t->displayMm() ? metric : inch) += 1;
    CHECK(metric > 0);
    CHECK(inch > 0);
    CHECK(db[0]->tools.size() < 12);

    // Two of the user's files name Hardwood and two name M1, yet each is listed once; the empty
    // material of c+M1+.csv is not listed.
    CHECK(db.materials.count(QStringLiteral("Hardwood")) == 1);
    CHECK_FALSE(db.materials.contains(QString()));
    CHECK(db.materials.contains(QStringLiteral("Any")));
    CHECK(db.machines.contains(QStringLiteral("M2")));
    CHECK(db.machines.contains(QStringLiteral("M3")));
    CHECK(db.machines.count(QStringLiteral("M1")) == 1);
    CHECK(db.machines.contains(QStringLiteral("Tarvik KLX")));

    const QStringList before = names(db), machines = db.machines, materials = db.materials;
    db.load({QStringLiteral(":/r/resources/tools/"), qs(user.path())});
    CHECK(names(db) == before);
    CHECK(db.machines == machines);
    CHECK(db.materials == materials);
}

TEST_CASE("removing a library keeps the lists; a failed removal keeps the library")
{
    tsupport::TempDir user;
    tsupport::WriteBytes(user.file("u+Solo+Walnut.csv"), kRows);
    ToolDatabase db;
    db.load({qs(user.path())});
    REQUIRE(db.size() == 1);
    auto lib = db.front();
    CHECK(db.removeLibrary(lib));
    CHECK(db.isEmpty());
    CHECK(db.machines == QStringList{QStringLiteral("Solo")});
    CHECK(db.materials == QStringList{QStringLiteral("Walnut")});
    // The reload finds nothing, because removal renamed the file to a ~ name, which loading skips.
    db.load({qs(user.path())});
    CHECK(db.isEmpty());

    db.load({QStringLiteral(":/r/resources/tools/")});
    const int count = db.size();
    // Qt resources cannot be written, so the rename fails and the library has to stay.
    CHECK_FALSE(db.removeLibrary(db.front()));
    CHECK(db.size() == count);
}
