/*
 * Tests the application object against a scratch data folder: defaults, limits, the INI keys, the
 * built-in tools and the library database. Settings are checked from both ends, by writing raw
 * values for the getters to read and by having Python read what the setters wrote. The database
 * cases create zerov.db in the fixture's resources folder before the application opens it or is
 * restarted. Each case builds its own AppFixture, so no stored value carries over to the next.
 */
#include "shell/QuarvelApp.h"

#include "appfixture.h"
#include "base/db/sqlite.h"
#include "testsupport.h"
#include "tools/ToolJson.h"

#include <doctest/doctest.h>

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QSettings>

#include <cmath>

TEST_CASE("application settings: an empty file gives every default")
{
    AppFixture f;
    QuarvelApp* app = f.app;
    // Starting the application is enough to create these folders; nothing in this case asks for
    // them.
    CHECK(QFileInfo(QString::fromStdString(f.data.path()) + "/tools").isDir());
    CHECK(QFileInfo(app->libraryCacheFolder()).isDir());
    // The folder getters end in a slash, so a caller can append a file name directly.
    CHECK(app->toolsFolder() == QString::fromStdString(f.data.path()) + "/tools/");
    CHECK(app->libraryFolder() == QString::fromStdString(f.data.path()) + "/library/");
    CHECK(app->settings()->fileName() == QString::fromStdString(f.iniPath()));

    CHECK(app->lastMaterial().isEmpty());
    CHECK(app->lastMachine().isEmpty());
    CHECK(app->lastMachineType().isEmpty());
    CHECK(app->lastThickness() == 25.4);
    CHECK(app->lastWidth() == 203.2);
    CHECK(app->lastHeight() == 203.2);
    CHECK(app->lastModelResolution() == 0);
    CHECK(app->lastZeroZ() == 0.0);
    CHECK(app->lastZeroXY() == std::make_pair(0.0, 0.0));
    CHECK(app->retractHeight() == 12.7);
    CHECK_FALSE(app->lastFileMM());
    CHECK(app->gridEnabled());
    CHECK(app->gridSpacingMM() == 6.0);
    CHECK(app->gridSpacingInch() == 6.35);
    // Both strings start out filled, which shows that lastFilter clears its arguments when nothing
    // is stored instead of leaving them alone.
    QString machine = "x", material = "y";
    app->lastFilter(machine, material);
    CHECK(machine.isEmpty());
    CHECK(material.isEmpty());
    // With no tool stored, the getters give the built-in tools, one for each slot.
    CHECK(app->lastTool().number() == 226);
    CHECK(app->lastTool().readOnly());
    CHECK(app->lastVeeTool().number() == 509);
}

TEST_CASE("application settings: limits apply on both sides, the machine type falls back")
{
    AppFixture f;
    QuarvelApp* app = f.app;
    struct Case
    {
        const char* key;
        double stored;
        double read;
    };
    // Stored straight into the file, as an older or edited file may hold them.
    const Case cases[] = {{"lastThickness", 0.05, 0.1}, {"lastThickness", 0.1, 0.1},
                          {"lastThickness", 0.2, 0.2},  {"lastWidth", 24.9, 25.0},
                          {"lastWidth", 25.0, 25.0},    {"lastWidth", 25.1, 25.1},
                          {"lastHeight", -3.0, 25.0},   {"lastHeight", 300.0, 300.0}};
    // Each limit is tried below, at or above its edge: a width of 24.9 is raised to 25.0, while
    // 25.0 and 25.1 pass unchanged. There is no upper limit among these cases.
    for (const Case& c : cases) {
        CAPTURE(c.key);
        CAPTURE(c.stored);
        // Goes round the setter, so that only the getter can apply the limit.
        app->settings()->setValue(c.key, c.stored);
        const QString key = c.key;
        // A key other than the first two falls through to the height, so a new key in the table
        // needs a branch here as well.
        const double read = key == "lastThickness" ? app->lastThickness()
                            : key == "lastWidth"   ? app->lastWidth()
                                                   : app->lastHeight();
        CHECK(read == c.read);
    }
    // Now the setter is tested by itself: the raw values are read from settings(), since the
    // getters would hide a missing limit.
    app->setLastThickness(0.0);
    app->setLastWidth(1.0);
    CHECK(app->settings()->value("lastThickness").toDouble() == 0.1);
    CHECK(app->settings()->value("lastWidth").toDouble() == 25.0);

    // Until a type has been stored, it is taken from the machine name up to the first space; a
    // name without a space, like "Solo", is used whole. A type set explicitly wins over both.
    app->setLastMachine("Brennick Mk2 Pro");
    CHECK(app->lastMachineType() == "Brennick");
    app->setLastMachine("Solo");
    CHECK(app->lastMachineType() == "Solo");
    app->setLastMachineType("Other");
    CHECK(app->lastMachineType() == "Other");
}

TEST_CASE("application settings: what the setters write, Python reads from the file")
{
    AppFixture f;
    QuarvelApp* app = f.app;
    // Every value here differs from its default, so a setter that stored nothing could not pass
    // unnoticed.
    app->setLastMaterial("MDF");
    app->setLastMachine("Brennick Mk2");
    app->setLastThickness(19.05);
    app->setLastWidth(600.5);
    app->setLastHeight(300.25);
    app->setLastModelResolution(2);
    app->setLastZeroZ(1.5);
    app->setLastZeroXY(-10.5, 20.25);
    app->setRetractHeight(5.5);
    app->setLastFileMM(true);
    app->setGridEnabled(false);
    app->setGridSpacingMM(4.5);
    app->setGridSpacingInch(12.7);
    app->setLastFilter("Mk2", "Hardwood");
    app->settings()->sync();

    // The key names are part of the stored format, down to the small m in lastFiltermachine beside
    // the capital in lastFilterMaterial. Evening them out would lose the filters users have saved.
    const std::string out =
        readIni(f.iniPath(), "lastMaterial lastMachine lastThickness lastWidth lastHeight "
                             "lastModelResolution lastZeroZ lastZeroX lastZeroY retractHeight "
                             "lastFileMM gridEnabled gridSpacingMM gridSpacingInch "
                             "lastFiltermachine lastFilterMaterial");
    CHECK(out == "lastMaterial=MDF\nlastMachine=Brennick Mk2\nlastThickness=19.05\nlastWidth=600.5\n"
                 "lastHeight=300.25\nlastModelResolution=2\nlastZeroZ=1.5\nlastZeroX=-10.5\nlastZeroY=20.25\n"
                 "retractHeight=5.5\nlastFileMM=true\ngridEnabled=false\ngridSpacingMM=4.5\n"
                 "gridSpacingInch=12.7\nlastFiltermachine=Mk2\nlastFilterMaterial=Hardwood\n");

    // And a new application object reads them back.
    QuarvelApp::resetInstance();
    // Use this pointer from here on; app was taken before the reset.
    QuarvelApp* again = QuarvelApp::instance();
    CHECK(again->lastZeroXY() == std::make_pair(-10.5, 20.25));
    CHECK(again->lastFileMM());
    CHECK_FALSE(again->gridEnabled());
    QString machine, material;
    again->lastFilter(machine, material);
    CHECK(machine == "Mk2");
    CHECK(material == "Hardwood");
}

TEST_CASE("application settings: the last tools are compact tool JSON, V tools apart")
{
    AppFixture f;
    QuarvelApp* app = f.app;
    qvTool vee = QuarvelApp::defaultVeeTool();
    vee.setReadOnly(false);
    vee.setNumber(77);
    // The quote and the comma make Qt quote and escape the whole JSON text in the file.
    vee.setName("60\" vee, fine");
    // setLastTool chooses the slot by the tool's type: this one goes to lastVeeTool, the ball mill
    // below to lastTool.
    app->setLastTool(vee);
    qvTool mill = QuarvelApp::defaultTool();
    mill.setReadOnly(false);
    mill.setNumber(5);
    mill.setType(qvTool::BallMill);
    app->setLastTool(mill);
    app->settings()->sync();

    CHECK(app->lastVeeTool().number() == 77);
    CHECK(app->lastVeeTool().name() == "60\" vee, fine");
    CHECK(app->lastTool().number() == 5);

    // Qt quotes and backslash-escapes texts with commas or quotes; undo that, then JSON.
    const char* script = R"(
import configparser, json, re, sys
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
c.read(sys.argv[1])
for key in ('lastTool', 'lastVeeTool'):
    raw = c['General'][key]
    if raw.startswith('"') and raw.endswith('"'):
        raw = raw[1:-1]
    text = re.sub(r'\\(.)', r'\1', raw)
    assert ': ' not in text and ', ' not in text.replace('vee, fine', ''), 'not compact: ' + text
    t = json.loads(text)
    print(key, t['number'], t['type'], t['name'])
)";
    // The script tests for compact JSON by looking for a space after a colon or comma, and takes
    // "vee, fine" out first because that comma belongs to the name.
    const tsupport::ProcessResult r = tsupport::RunPython(script, {f.iniPath()});
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    // The types are stored as numbers, 1 for BallMill and 2 for Vee, so renumbering the enum would
    // change the meaning of saved tools. The mill keeps the default tool's name, as only its
    // number and type were changed.
    CHECK(r.out == "lastTool 5 1 #226 1/8\" DEFAULT\nlastVeeTool 77 2 60\" vee, fine\n");
}

TEST_CASE("application: the default tools")
{
    const qvTool mill = QuarvelApp::defaultTool();
    const qvTool vee = QuarvelApp::defaultVeeTool();
    CHECK(mill.readOnly());
    CHECK(vee.readOnly());
    CHECK(mill.number() == 226);
    CHECK(mill.name() == "#226 1/8\" DEFAULT");
    CHECK(mill.type() == qvTool::EndMill);
    CHECK(mill.diameter() == 3.175);
    CHECK(mill.overallLength() == 38.1);
    CHECK(mill.flutes() == 2);
    CHECK(mill.length() == 12.7);
    CHECK_FALSE(mill.displayMm());
    CHECK(mill.slotDepth() == 1.27);
    CHECK(mill.slotFeedrate() == 254);
    CHECK(mill.slotRpm() == 10000);
    CHECK(mill.plungerate() == 203.2);
    CHECK(mill.finishAllowance() == 2.54);
    CHECK(mill.surfacingFeedrate() == 508);
    CHECK(mill.surfacingRpm() == 10000);
    CHECK(mill.surfacingStepover() == 20);
    CHECK_FALSE(mill.name().isEmpty());

    CHECK(vee.number() == 509);
    CHECK(vee.type() == qvTool::Vee);
    CHECK(vee.diameter() == 12.7);
    CHECK(vee.angle() == 45);
    CHECK(vee.name().isEmpty());
    // The V tool shares this rate with the mill, but it must carry a uuid of its own so that the
    // two can be told apart.
    CHECK(vee.plungerate() == mill.plungerate());
    CHECK(vee.uuid() != mill.uuid());
}

TEST_CASE("application: the library database opens read-only by path, whatever the folder's name")
{
    AppFixture f;
    const std::string path = (f.resources() + "/zerov.db").toStdString();
    {
        // The inner block closes the writing connection before the application opens the same
        // file.
        auto made = db::Sqlite::create(path, false);
        REQUIRE(made->isOpen());
        // exec returns -1 on failure, as the refused INSERT further down shows, so any result from
        // 0 up is success.
        REQUIRE(made->exec("CREATE TABLE fonts(name TEXT); INSERT INTO fonts VALUES('Serif');") >= 0);
    }
    std::shared_ptr<db::Sqlite> lib = f.app->openLibraryDatabase();
    REQUIRE(lib.get() != nullptr);
    REQUIRE(lib->isOpen());
    auto query = lib->prepare("SELECT name FROM fonts");
    REQUIRE(query->step());
    CHECK(query->columnText(0) == "Serif");
    // Ends the running SELECT first, so the refusal that follows is about the read-only opening
    // and not about a statement still in progress.
    query.reset();
    CHECK(lib->exec("INSERT INTO fonts VALUES('Sans')") == -1);

    // Nothing was made beside the fixture: the folder name was not read as a URI.
    QDir dir(QString::fromStdString(f.data.path()));
    // In a URI the question mark would start the query, the hash sign the fragment and the percent
    // sign an escape, so the path would be cut at "res a". A second entry beginning with "res"
    // would give that away.
    CHECK(dir.entryList({"res*"}, QDir::Dirs) == QStringList{"res a?b#c%d"});

    // Linux allows this while lib still has the file open. Opening a missing database must then
    // fail without creating an empty one in its place.
    QFile::remove(QString::fromStdString(path));
    CHECK_FALSE(f.app->openLibraryDatabase()->isOpen());
    CHECK_FALSE(QFileInfo::exists(QString::fromStdString(path)));
}

TEST_CASE("application: the fonts kept in the library database are added at start")
{
    AppFixture f;
    // The family must be unknown beforehand, or finding it after the restart would say nothing
    // about the database.
    CHECK_FALSE(QFontDatabase().families().contains("Roboto Mono"));
    QFile face(":/qml/fonts/RobotoMono/RobotoMono-Regular.ttf");
    REQUIRE(face.open(QIODevice::ReadOnly));
    const QByteArray bytes = face.readAll();
    {
        auto made = db::Sqlite::create((f.resources() + "/zerov.db").toStdString(), false);
        REQUIRE(made->isOpen());
        REQUIRE(
            made->exec(
                "CREATE TABLE basicfonts(name TEXT, data BLOB); CREATE TABLE fonts(name TEXT, data BLOB);") >=
            0);
        auto insert = made->prepare("INSERT INTO basicfonts VALUES('mono', ?)");
        // SQL parameters count from 1. The face is bound as a blob because its bytes include
        // zeros, which would end a C string early.
        insert->bindBlob(1, bytes.constData(), bytes.size());
        insert->step();
        REQUIRE_FALSE(insert->failed());
    }
    // The fonts are registered during start, and the fixture's first start came before the
    // database existed. The fonts table is present but empty, so the family has to come from
    // basicfonts.
    f.restart();
    CHECK(QFontDatabase().families().contains("Roboto Mono"));
}
