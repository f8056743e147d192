/*
 * Tests what the application object keeps between runs and a few of its plain services. Most cases
 * write through a setter or straight into settings(), then read back through the getter, through
 * Python from the INI file, or after f.restart(), which gives a fresh application object on the
 * same data. A sync() comes before Python opens the application's INI file, because QSettings may
 * still hold changes in memory. The later cases cover the separate native store, the fallback data
 * folder and the window title.
 */
#include "appfixture.h"
#include "cad2d/Parameter.h"
#include "tools/ToolJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

namespace {

// Decodes Qt's INI form of a byte array ("@ByteArray(...)", escaped, maybe quoted) and parses the
// JSON inside with Python's json; prints one line per tool: number and name.
std::string toolsFromIni(const std::string& path)
{
    // Interpolation is off so that a percent sign stays plain text, and optionxform keeps the case
    // of the keys. The outer quotes and the @ByteArray wrapper come off before the escapes are
    // undone, since the JSON inside has quotes and backslashes of its own. The newline assertion
    // is what proves the indented form.
    const char* script = R"(
import configparser, json, re, sys
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
c.read(sys.argv[1])
raw = c['General']['tools']
if raw.startswith('"') and raw.endswith('"'):
    raw = raw[1:-1]
assert raw.startswith('@ByteArray(') and raw.endswith(')'), raw
raw = raw[len('@ByteArray('):-1]
simple = {'n': '\n', 't': '\t', 'r': '\r', '"': '"', '\\': '\\', 'a': '\a', 'b': '\b', 'f': '\f', 'v': '\v', '0': '\0'}
def unescape(m):
    s = m.group(1)
    if s[0] == 'x':
        return chr(int(s[1:], 16))
    return simple[s]
text = re.sub(r'\\(x[0-9a-fA-F]+|.)', unescape, raw)
tools = json.loads(text)
assert isinstance(tools, list), type(tools)
assert '\n' in text, 'not indented'
for t in tools:
    print(t['number'], t['name'])
)";
    const tsupport::ProcessResult r = tsupport::RunPython(script, {path});
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    return r.out;
}

// Builds a tool that saveTools() will write: the read-only mark is left at its default, and the
// tests set it where they need it.
qvTool userTool(int number, const QString& name)
{
    qvTool tool;
    tool.setNumber(number);
    tool.setName(name);
    tool.setDiameter(6.35);
    return tool;
}

} // namespace

TEST_CASE("application settings: the remaining keys, their defaults, limits and signals")
{
    AppFixture f;
    QuarvelApp* app = f.app;
    // The cut depth is a Parameter, compared by its text and not as a number.
    CHECK(app->lastCutDepth().getString() == "2.54");
    CHECK(app->lastFont() == "Helvetica");
    CHECK(app->lastRectangleRadius() == 6.35);
    CHECK(app->highResolutionSimulation());
    CHECK(app->lastPostProcessorMetric());
    CHECK(app->lastPostProcessor().isEmpty());
    CHECK(app->lastFolder().isEmpty());
    CHECK(app->lastBackgroundFolder().isEmpty());

    // One spy serves all the folder setters, as those that report a change share this signal.
    QSignalSpy folders(app, &QuarvelApp::lastFolderChanged);
    struct FolderCase
    {
        // Pointers to members let one loop run the same steps over every setter and getter pair.
        void (QuarvelApp::*set)(const QString&);
        QString (QuarvelApp::*get)() const;
        int emits;
    };
    // The background folder is the exception: it is stored like the others but emits nothing.
    const FolderCase cases[] = {{&QuarvelApp::setLastFolder, &QuarvelApp::lastFolder, 1},
                                {&QuarvelApp::setLastImageFolder, &QuarvelApp::lastImageFolder, 1},
                                {&QuarvelApp::setLastOutputFolder, &QuarvelApp::lastOutputFolder, 1},
                                {&QuarvelApp::setLastImportFolder, &QuarvelApp::lastImportFolder, 1},
                                {&QuarvelApp::setLastBackgroundFolder, &QuarvelApp::lastBackgroundFolder, 0}};
    int index = 0;
    for (const FolderCase& c : cases) {
        CAPTURE(index);
        // The spy counts over the whole loop, so each case looks at the difference.
        const int before = folders.count();
        // The comma, semicolon, equals sign and quotes all have a meaning in INI files and must
        // survive. The running number gives each key its own text, so a getter that read another
        // key would be caught.
        const QString folder = QString("/work/designs %1, ;=\"x\"").arg(index++);
        (app->*c.set)(folder);
        CHECK((app->*c.get)() == folder);
        CHECK(folders.count() - before == c.emits);
    }

    // The setter stores the magnitude, so -3 becomes 3. The getter makes no such change: -2
    // written behind its back comes out as -2.
    app->setLastRectangleRadius(-3.0);
    CHECK(app->lastRectangleRadius() == 3.0);
    app->settings()->setValue("lastRectangleRadius", -2.0);
    CHECK(app->lastRectangleRadius() == -2.0);
    // The expression must be kept as typed, not replaced by its computed value.
    app->setLastCutDepth(Parameter(std::string("1/4 in + 2")));
    app->setLastFont("Roboto Light");
    app->setHighResolutionSimulation(false);
    app->setLastPostProcessor("/home/u/posts/grbl.post");
    app->setLastPostProcessorMetric(false);
    // Text that is no number converts to 0, which the lower limit then raises to 0.1. The default
    // thickness is for a missing key only.
    app->settings()->setValue("lastThickness", "thick");
    CHECK(app->lastThickness() == 0.1);
    app->settings()->sync();

    CHECK(readIni(f.iniPath(), "lastRectangleRadius lastCutDepth lastFont highResolutionSimulation "
                               "lastPostProcessor lastPostProcessorMetric") ==
          "lastRectangleRadius=-2\nlastCutDepth=1/4 in + 2\nlastFont=Roboto Light\n"
          "highResolutionSimulation=false\nlastPostProcessor=/home/u/posts/grbl.post\n"
          "lastPostProcessorMetric=false\n");

    QuarvelApp* again = f.restart();
    CHECK(again->lastCutDepth().getString() == "1/4 in + 2");
    // The number 0 in the text comes from the first pass of the folder loop.
    CHECK(again->lastFolder() == "/work/designs 0, ;=\"x\"");
    CHECK_FALSE(again->highResolutionSimulation());
}

TEST_CASE("application settings: the last tools survive a restart, bad values leave the slot")
{
    AppFixture f;
    qvTool vee = QuarvelApp::defaultVeeTool();
    // The built-in tools are read-only, so the copy is unlocked before it is changed into a user's
    // tool.
    vee.setReadOnly(false);
    vee.setNumber(60);
    qvTool mill = userTool(12, "quarter inch");
    f.app->setLastTool(mill);
    // Storing the V tool second shows that it goes to a slot of its own: tool 12 must still be in
    // lastTool.
    f.app->setLastTool(vee);
    CHECK(f.app->settings()->value("lastTool").toString().contains("quarter inch"));

    QuarvelApp* app = f.restart();
    CHECK(app->lastVeeTool().number() == 60);
    CHECK(app->lastTool().number() == 12);
    CHECK(app->lastToolOrDefault().number() == 12);

    // Text that is not a tool object keeps what the slot holds.
    for (const char* bad : {"", "not json", "[1,2]", "42"}) {
        CAPTURE(bad);
        // Written past the application object, which already holds tool 12, so the getter meets
        // bad text while it has a good tool to keep.
        app->settings()->setValue("lastTool", QString(bad));
        CHECK(app->lastTool().number() == 12);
    }
    app = f.restart();
    // After the restart no good tool has been read, so the bad text leaves the built-in one:
    // number 226, read-only.
    app->settings()->setValue("lastTool", QString("[]"));
    CHECK(app->lastTool().number() == 226);
    CHECK(app->lastTool().readOnly());
}

TEST_CASE("application: the tool list is read once at start and saved as indented JSON")
{
    AppFixture f;
    SUBCASE("an array keeps the tools numbered above 0, in order")
    {
        // Of the numbers 3, 0, -1 and 1 and one bare value, only 3 and 1 may remain, in that order
        // and not sorted.
        QJsonArray array;
        array.append(toolToJson(userTool(3, "three")));
        array.append(toolToJson(userTool(0, "zero")));
        array.append(QJsonValue(7));
        array.append(toolToJson(userTool(-1, "minus")));
        array.append(toolToJson(userTool(1, "one")));
        f.app->settings()->setValue("tools", QJsonDocument(array).toJson());
        // The list is read only at start, so the stored array has no effect until the restart.
        QuarvelApp* app = f.restart();
        REQUIRE(app->toolList.size() == 2);
        CHECK(app->toolList[0].number() == 3);
        CHECK(app->toolList[1].name() == "one");

        // Read-only tools stay out of the file.
        qvTool locked = userTool(9, "locked");
        locked.setReadOnly(true);
        app->toolList.push_back(locked);
        // The comma and quotes in the name are escaped once by JSON and again by the INI format,
        // and both layers have to be undone on reading.
        app->toolList.push_back(userTool(4, "four, \"quoted\""));
        app->saveTools();
        app->settings()->sync();
        CHECK(toolsFromIni(f.iniPath()) == "3 three\n1 one\n4 four, \"quoted\"\n");
        // Tools 3, 1 and 4 come back. The locked tool 9 was in the list in memory but never
        // reached the file.
        CHECK(f.restart()->toolList.size() == 3);
    }
    SUBCASE("an object, text or nothing gives no tools")
    {
        // The object is a valid tool by itself, but outside an array it must not be taken as a
        // list of one.
        for (const QByteArray& value :
             {QByteArray(R"({"number": 3, "name": "x"})"), QByteArray("tools"), QByteArray()}) {
            CAPTURE(value.toStdString());
            f.app->settings()->setValue("tools", value);
            CHECK(f.restart()->toolList.empty());
        }
    }
    SUBCASE("only read-only tools write an empty array")
    {
        qvTool locked = userTool(9, "locked");
        locked.setReadOnly(true);
        f.app->toolList.push_back(locked);
        f.app->saveTools();
        f.app->settings()->sync();
        CHECK(toolsFromIni(f.iniPath()).empty());
        // The key is still written when nothing qualifies, so a list saved earlier is replaced and
        // not left in place.
        CHECK(f.app->settings()->value("tools").toByteArray().trimmed() == "[\n]");
    }
}

TEST_CASE("application: the rendering choice lives in the native store")
{
    tsupport::TempDir home;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // Points the native store at an empty folder, so the first read sees the default and the
    // settings of whoever runs the test are not touched.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home.path()));
    CHECK_FALSE(QuarvelApp::openGlEs());
    QuarvelApp::setOpenGlEs(true);
    CHECK(QuarvelApp::openGlEs());
    // Nothing calls sync() here, so setOpenGlEs must have the value in the file when it returns.
    // configparser lowers the case of keys on reading and on lookup alike, so the mixed-case name
    // still matches.
    const tsupport::ProcessResult r = tsupport::RunPython(R"(
import configparser, sys
c = configparser.ConfigParser()
c.read(sys.argv[1])
print(c['General']['openGlEs'])
)",
                                                          {home.file("Brennick/Quarvel.conf")});
    CHECK(r.out == "true\n");
    QuarvelApp::setOpenGlEs(false);
    CHECK_FALSE(QuarvelApp::openGlEs());
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

TEST_CASE("application: the data folder never falls back to the root")
{
    struct Case
    {
        QString home;
        bool underHome;
    };
    // A home of "/", "" or "//" gives no usable folder, and joining it plainly could yield a path
    // directly under the root. A trailing slash on a real home must make no difference.
    for (const Case& c : {Case{"/home/ann", true}, Case{"/home/ann/", true}, Case{"/", false},
                          Case{"", false}, Case{"//", false}}) {
        CAPTURE(c.home.toStdString());
        const QString folder = QuarvelApp::fallbackDataFolder(c.home);
        CHECK(folder.endsWith("/.config/Brennick/Quarvel"));
        CHECK(folder != "/.config/Brennick/Quarvel");
        CHECK(folder.startsWith("/home/ann/") == c.underHome);
    }
}

TEST_CASE("application: build, title and the main window")
{
    AppFixture f;
    CHECK(f.app->buildNumber() == 842);
    CHECK(f.app->buildDate() == "2026-02-24");
    CHECK(f.app->displayScale() == 1.0);
    int number = 0;
    // The call by name works only while buildNumber is known to Qt's meta-object system. Dropping
    // that would still compile and fail only here.
    CHECK(QMetaObject::invokeMethod(f.app, "buildNumber", Q_RETURN_ARG(int, number)));
    CHECK(number == 842);

    // No window yet: nothing to title.
    f.app->setFileName(QString("a.qvd"));
    // A plain QObject with a dynamic property is enough of a window, since only windowTitle is
    // looked at.
    QObject window;
    window.setProperty("windowTitle", "before");
    f.app->setMainWindow(&window);
    // With an empty name the title is the application name alone, without the dash.
    f.app->setFileName(QString());
    CHECK(window.property("windowTitle").toString() == "Quarvel");
    f.app->setFileName(QString("/work/sign.qvd"));
    CHECK(window.property("windowTitle").toString() == "Quarvel - /work/sign.qvd");
    // The QUrl overload has to show the local path, with a real space and neither the file scheme
    // nor %20.
    f.app->setFileName(QUrl::fromLocalFile("/work/a b.qvd"));
    CHECK(window.property("windowTitle").toString() == "Quarvel - /work/a b.qvd");
}
