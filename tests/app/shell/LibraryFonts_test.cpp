// The fonts kept in the design-element database: a database made by the sqlite3 shell, the
// families Qt registers compared with what fontconfig reads from the same files.
#include "appfixture.h"

#include "base/db/sqlite.h"

#include <QFile>
#include <QFontDatabase>

using shelltest::AppFixture;

namespace {

const std::string kFonts = "/usr/share/fonts/truetype/dejavu/";

// Reads the family name from the file with fontconfig. The format has no newline, so the result
// compares directly with a joined family list.
std::string family(const std::string& file)
{
    const tsupport::ProcessResult scanned =
        tsupport::RunProgram("/usr/bin/fc-scan", {"--format", "%{family}", file});
    REQUIRE(scanned.exitCode == 0);
    return scanned.out;
}

// The sqlite3 shell writes the database, reading the font files itself.
void makeDatabase(const std::string& path, const std::string& sql)
{
    // readfile() belongs to the sqlite3 shell, not to the SQL library, so these statements have to
    // go through the program.
    const tsupport::ProcessResult made = tsupport::RunProgram("/usr/bin/sqlite3", {path, sql});
    REQUIRE_MESSAGE(made.exitCode == 0, made.err);
}

// The comma keeps a surplus family visible: two names would give "A,B" and fail the comparison
// with a single name.
std::string text(const QStringList& list)
{
    return list.join(',').toStdString();
}

} // namespace

TEST_CASE("library fonts: each table's blobs are registered; a damaged one is left out")
{
    AppFixture f;
    const std::string db = (f.resources() + "/zerov.db").toStdString();
    // The broken and the empty row stand before the good serif row, so loading has to go on past a
    // refused blob to find it. The elements table holds no rows.
    makeDatabase(db, "CREATE TABLE elements(name TEXT, data BLOB);"
                     "CREATE TABLE basicfonts(name TEXT, data BLOB);"
                     "CREATE TABLE fonts(name TEXT, data BLOB);"
                     "INSERT INTO basicfonts VALUES('mono', readfile('" +
                         kFonts +
                         "DejaVuSansMono.ttf'));"
                         "INSERT INTO fonts VALUES('broken', X'0001000000ff00');"
                         "INSERT INTO fonts VALUES('empty', X'');"
                         "INSERT INTO fonts VALUES('serif', readfile('" +
                         kFonts + "DejaVuSerif.ttf'));");
    const std::shared_ptr<db::Sqlite> library = f.app->openLibraryDatabase();
    REQUIRE(library->isOpen());
    // The two tables hold different faces, so a mix-up between the table names would show in the
    // family returned.
    CHECK(text(QuarvelApp::loadFontTable(library, "basicfonts")) == family(kFonts + "DejaVuSansMono.ttf"));
    CHECK(text(QuarvelApp::loadFontTable(library, "fonts")) == family(kFonts + "DejaVuSerif.ttf"));
    // A table that is not there and a null database handle both give an empty list rather than an
    // error.
    CHECK(QuarvelApp::loadFontTable(library, "absent").isEmpty());
    CHECK(QuarvelApp::loadFontTable(std::shared_ptr<db::Sqlite>(), "fonts").isEmpty());
}

TEST_CASE("library fonts: without a fonts table the basic fonts still load at start")
{
    AppFixture f;
    // Roboto Mono is nowhere else on the machine: its family appears only if the start adds it.
    const std::string roboto = f.data.file("RobotoMono-Regular.ttf");
    // The shell's readfile() cannot see Qt resources, so the face is first copied to a real file.
    REQUIRE(QFile::copy(":/qml/fonts/RobotoMono/RobotoMono-Regular.ttf", QString::fromStdString(roboto)));
    const QString robotoFamily = QString::fromStdString(family(roboto));
    // Without this check the last one would prove nothing. Fonts registered with Qt belong to the
    // whole process, so it holds only while no earlier code in the process has added this family.
    CHECK_FALSE(QFontDatabase().families().contains(robotoFamily));
    makeDatabase((f.resources() + "/zerov.db").toStdString(),
                 "CREATE TABLE elements(name TEXT, data BLOB);"
                 "CREATE TABLE basicfonts(name TEXT, data BLOB);"
                 "INSERT INTO basicfonts VALUES('mono', readfile('" +
                     roboto + "'));");
    CHECK_FALSE(f.app->openLibraryDatabase()->tableExists(std::string("fonts")));
    // The database was made after the fixture's application had started, so only a new start can
    // read it. The missing fonts table must not stop basicfonts from being loaded.
    f.restart();
    CHECK(QFontDatabase().families().contains(robotoFamily));
}
