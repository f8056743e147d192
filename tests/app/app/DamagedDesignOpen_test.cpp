// Designs saved by the program, damaged by hand and opened through File > Open: job and toolpath
// numbers that are no numbers or far out of range, and element records that claim a gigabyte each.
#include "app/FileActions.h"
#include "windowfixture.h"

#include "../docfile/designfixture.h"

#include "docfile/DocWriters.h"
#include "docfile/DocumentLoad.h"
#include "docfile/DocumentSave.h"
#include "document/CADDoc.h"
#include "posts/PostJavaScript.h"
#include "testsupport.h"
#include "toolpaths/ToolpathLimits.h"
#include "toolpaths/ToolpathManager.h"
#include "toolpaths/ToolpathTile.h"
#include "toolpaths/kinds/ContourToolpath.h"
#include "toolpaths/kinds/PocketToolpath.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using windowtests::WindowFixture;

namespace {

// Reads the bytes as UTF-8, which keeps paths and messages with other letters intact.
QString damagedQs(const std::string& text)
{
    return QString::fromStdString(text);
}

// Parameters written as text, as a hand editing the file with sqlite3 would.
const char* const kPythonSetParams = R"(
import sys, sqlite3, json
db = sqlite3.connect(sys.argv[1])
for key, value in json.loads(sys.argv[2]).items():
    db.execute('INSERT OR REPLACE INTO params (key, value) VALUES (?, ?)', (key, value))
db.commit()
)";

// Writes straight into the saved file's params table, past the program's own saving. A key that is
// there already is replaced and a missing one is added; the values travel to the script as one
// JSON object.
void setParams(const std::string& path, const QJsonObject& values)
{
    const auto r =
        tsupport::RunPython(kPythonSetParams, {path, QJsonDocument(values).toJson().toStdString()});
    // A script that failed would leave the design whole, and the test would then judge an
    // undamaged file.
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
}

// One toolpath record rewritten with numbers JSON cannot hold, as Python prints them.
const char* const kPythonToolpathNumbers = R"(
import sys, sqlite3, json, zlib
db = sqlite3.connect(sys.argv[1])
data, sz = db.execute("SELECT data, sz FROM items WHERE uuid=?", (sys.argv[2],)).fetchone()
record = json.loads(data if len(data) == sz else zlib.decompress(data))
record['stepdown'] = float('inf')
record['stepover'] = float('nan')
record['ramp_angle'] = float('-inf')
record['rest_diameter'] = 1e300
record['tool']['diameter'] = float('nan')
text = json.dumps(record).encode()
db.execute("UPDATE items SET data=?, sz=? WHERE uuid=?", (zlib.compress(text, 9), len(text), sys.argv[2]))
# A number past a double's range, which no writer of floats prints.
data, sz = db.execute("SELECT data, sz FROM items WHERE uuid=?", (sys.argv[3],)).fetchone()
record = json.loads(data if len(data) == sz else zlib.decompress(data))
record['tab_width'] = 12345.5
text = json.dumps(record).replace('12345.5', '1e999').encode()
db.execute("UPDATE items SET data=?, sz=? WHERE uuid=?", (zlib.compress(text, 9), len(text), sys.argv[3]))
db.commit()
)";

// File > Open of PATH, the Open dialog answering with it and the changes of the design before
// it discarded; what the window showed besides asking to save.
QStringList openThroughMenu(WindowFixture& f, const QString& path)
{
    // A copy of the window's functions, put back after the open; the reference below it is the
    // live set that is changed meanwhile.
    const WindowBoxes boxes = f.window.boxes();
    WindowBoxes& mine = f.window.boxes();
    // The path is captured by value, so the function holds its own copy for as long as it is
    // installed.
    mine.openFileName = [path](QWidget*, const QString&, const QString&, const QString&) { return path; };
    // Boxes from an earlier open in the same test must not count as this one's.
    f.boxes.shown.clear();
    // A damaged design is left modified after opening, so the next open in a loop asks about
    // saving. Discard lets it go on without writing to the file.
    f.boxes.saveAnswer = QMessageBox::Discard;
    f.window.files().open();
    f.window.boxes() = boxes;
    QStringList shown;
    for (const QString& box : f.boxes.shown)
        if (!box.startsWith(QLatin1String("save? ")))
            shown << box;
    return shown;
}

// A saved design with its job, tiling, background and a group with a contour and a pocket.
std::string savedDesign(const tsupport::TempDir& dir, const std::string& name)
{
    // The design lives only until this function returns; what remains is the file.
    design::Design d(false);
    const std::string path = dir.file(name);
    QString message;
    REQUIRE(DocWriters::saveDocumentQuietly(d.doc.get(), damagedQs(path), false, message));
    return path;
}

// A saved design beside a main window: the design is made first, since a fixture of its own
// replaces the settings folder the window reads.
struct SavedDesignWindow
{
    // The order of these members matters, as they are initialised from top to bottom: the path
    // needs the folder, the window must follow the design's fixture, and the document pointer is
    // taken from the window.
    tsupport::TempDir dir;
    std::string path = savedDesign(dir, "job.qvd");
    WindowFixture win;
    CADDoc* doc = win.window.document();
};

// One row ties a stored key to the wording of its warning, to the value expected after each kind
// of damage and to the way of reading it back.
struct JobValue
{
    // The key of the row in the file's params table.
    const char* key;
    const char* name;
    // What stands in for a value that is no number, and for the far value.
    double fallback;
    // Kept as text because it is written to the file as text; the expected message turns it into a
    // number itself.
    const char* far;
    // The end of the range on the side where the far value lies, which is what the document must
    // hold afterwards.
    double nearest;
    // How the message writes the far value's range.
    const char* range;
    const char* unit;
    // Reads from the opened document, so the check covers what the program goes on to work with
    // and not just what it said.
    std::function<double(CADDoc*)> read;
};

// Seven significant digits in the shortest form: 203.2 stays "203.2" and 1e300 becomes "1e+300".
// The unit brings its own leading space, so a value without a unit ends with the number.
QString valueText(double value, const char* unit)
{
    return QString::number(value, 'g', 7) + QLatin1String(unit);
}

// The design's own values: in the far case the stock's thickness became 0.1 and its width and
// height 100000, which the program zero is held to.
const std::vector<JobValue>& jobValues()
{
    // The order of the rows is the order in which the sentences are expected. Some ranges follow
    // from values already corrected: with the width at 100000, program zero X may reach 100000 +
    // 10000 = 110000, and with the thickness at 0.1, program zero Z may go down to -(0.1 + 10000)
    // = -10000.1.
    static const std::vector<JobValue> values = {
        {"width", "stock width", 203.2, "1e300", 100000, "25 to 100000 mm", " mm",
         [](CADDoc* d) { return d->jobSetup().width; }},
        {"height", "stock height", 203.2, "1e300", 100000, "25 to 100000 mm", " mm",
         [](CADDoc* d) { return d->jobSetup().height; }},
        {"thickness", "stock thickness", 19.05, "-1e308", 0.1, "0.1 to 100000 mm", " mm",
         [](CADDoc* d) { return d->jobSetup().thickness; }},
        {"grid_spacing", "grid spacing", 12.7, "1e300", 100000, "0.1 to 100000 mm", " mm",
         [](CADDoc* d) { return d->jobSetup().gridSpacing; }},
        {"zero_z", "program zero Z", 0, "1e300", 10000, "-10000.1 to 10000 mm", " mm",
         [](CADDoc* d) { return d->jobSetup().zeroZ; }},
        {"zero_x", "program zero X", 0, "1e300", 110000, "-10000 to 110000 mm", " mm",
         [](CADDoc* d) { return d->jobSetup().zeroX; }},
        {"zero_y", "program zero Y", 0, "-1e300", -10000, "-10000 to 110000 mm", " mm",
         [](CADDoc* d) { return d->jobSetup().zeroY; }},
        {"retract", "retract height", 6.35, "1e300", 100000, "0.001 to 100000 mm", " mm",
         [](CADDoc* d) { return d->jobSetup().retract; }},
        {"tile_margin_x", "tile margin", 25.4, "1e300", 100000, "0 to 100000 mm", " mm",
         [](CADDoc* d) { return d->tileSettings().marginX; }},
        {"tile_overlap_y", "tile overlap", 12.7, "-1e300", 0, "0 to 100000 mm", " mm",
         [](CADDoc* d) { return d->tileSettings().overlapY; }},
        {"tile_height", "tile height", 508, "1e300", 100000, "1 to 100000 mm", " mm",
         [](CADDoc* d) { return d->tileSettings().tileHeight; }},
        // Without tiling there is one strip.
        {"tile_current_index", "current tile", 0, "1e300", 0, "0 to 0", "",
         [](CADDoc* d) { return double(d->tileSettings().currentIndex); }},
        {"background_rotation", "background rotation", 0, "1e300", 360, "-360 to 360 degrees", " degrees",
         [](CADDoc* d) { return d->backgroundSettings().rotation; }},
        {"background_scale", "background scale", 1, "1e300", 100000, "0.001 to 100000", "",
         [](CADDoc* d) { return d->backgroundSettings().scale; }},
        {"background_position_x", "background position X", 0, "1e300", 100000, "-100000 to 100000 mm", " mm",
         [](CADDoc* d) { return d->backgroundSettings().position.x(); }},
        {"background_position_y", "background position Y", 0, "-1e300", -100000, "-100000 to 100000 mm",
         " mm", [](CADDoc* d) { return d->backgroundSettings().position.y(); }},
        {"background_opacity", "background opacity", 0.5, "1e300", 1, "0.001 to 1", "",
         [](CADDoc* d) { return d->backgroundSettings().opacity; }},
    };
    return values;
}

// G-code of the design's toolpaths, calculated afresh, through the basic post.
std::string gcodeOf(QWidget* parent, CADDoc* doc, const std::string& path)
{
    ToolpathManager& manager = doc->toolpathManager();
    // The toolpaths are worked out again before writing, so the G-code reflects the document's
    // present job values. Changing the program zero and calling this again therefore shows in the
    // result.
    for (int i = 0; i < manager.toolpathCount(); ++i)
        REQUIRE(manager.toolpathAt(i)->calculate(ToolpathTile(), manager.expressionContext(), true));
    // Answers in place of a choice by the user, so that each program compared is written by the
    // same post.
    const DocWriters::PostSelector basicPost = [](QWidget*) {
        auto post = std::make_shared<CPostJavaScript>();
        post->setInputUnits(1);
        post->setOutputUnits(1);
        REQUIRE(post->loadPost(L":/r/resources/posts/basic-gcode.post"));
        return post;
    };
    REQUIRE(DocWriters::saveGcodeFile(parent, doc, damagedQs(path), basicPost));
    // Returns the text for comparing, while the file stays at the given path for a caller that
    // hands it to another tool.
    return tsupport::ReadBytes(path);
}

// Judges the program through rs274: the number of traverses that move in X or Y, the lowest Z of
// them and the highest Z of any traverse.
const char* const kPythonTraverses = R"(
import sys, re
at = None
moves, lowest, highest = 0, 1e9, -1e9
for line in sys.stdin:
    m = re.search(r'STRAIGHT_TRAVERSE\(([^)]*)\)', line)
    f = re.search(r'STRAIGHT_FEED\(([^)]*)\)', line)
    hit = m or f
    if not hit:
        continue
    x, y, z = [float(v) for v in hit.group(1).split(',')[:3]]
    if m:
        highest = max(highest, z)
        if at is not None and (abs(x - at[0]) > 1e-6 or abs(y - at[1]) > 1e-6):
            moves += 1
            lowest = min(lowest, z)
    at = (x, y, z)
print(moves, lowest, highest)
)";

struct OpenCost
{
    // The highest resident memory of the child over its whole life, in kilobytes as Linux reports
    // it.
    long maxRssKb = 0;
    // The least of several opens, so that a single slow round does not count.
    double cpuSeconds = 0.0;
};

// User and system time of the whole process since it started, so a cost is the difference of two
// readings. Processor time leaves out waiting, which a busy machine would add to clock time. For
// example, 1 s and 250000 µs give 1.25.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Carries the design's path to the child and, by being set at all, switches the measuring case on.
const char* const kCostChild = "QUARVEL_OPEN_COST_CHILD";
// Used both to register the case and to select it in the child, so the two cannot drift apart.
// Doctest splits a filter at commas, so the name must hold none.
const char* const kCostCase = "child: the cost of opening a design";

// Opens the design in a process of its own: the peak of its resident memory and the least CPU
// time of an open. The sanitizer keeps no freed blocks there, so that its peak is what the open held.
OpenCost openCostInChild(const std::string& path)
{
    // Runs this same test program again, limited to the measuring case. The peak of memory is a
    // high-water mark that does not fall during a process's life, so designs measured one after
    // another in one process would hide behind the largest.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kCostChild, damagedQs(path));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const QString asan = env.value("ASAN_OPTIONS");
    // The additions come after options already set, so they win where both name the same one. Leak
    // checking is off because a report at exit would change the exit code tested below.
    env.insert("ASAN_OPTIONS",
               (asan.isEmpty() ? QString() : asan + ":") + "detect_leaks=0:quarantine_size_mb=0");
    child.setProcessEnvironment(env);
    // Output and errors come back as one text, which is then shown whole if the child fails.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-tc=") + kCostCase});
    // Bounds the wait, so a child that hangs fails the test instead of stopping the run.
    REQUIRE(child.waitForFinished(tsupport::kChildGuardMs));
    const std::string out = QString::fromLocal8Bit(child.readAll()).toStdString();
    REQUIRE_MESSAGE(child.exitCode() == 0, out);
    // Doctest prints its own lines around the result, so the marker has to be searched for.
    const std::size_t at = out.find("OPEN-COST ");
    REQUIRE_MESSAGE(at != std::string::npos, out);
    // The marker with its space is 10 characters long. From "OPEN-COST 81920 0.012500" the stream
    // then reads 81920 and 0.0125.
    std::istringstream in(out.substr(at + 10));
    OpenCost cost;
    in >> cost.maxRssKb >> cost.cpuSeconds;
    return cost;
}

// Element records replaced by the one zlib stream of 1 GiB of zero bytes (about 1 MB), or, for
// the baseline, by as many stored bytes that claim nothing beyond themselves.
const char* const kPythonBombs = R"(
import sys, sqlite3, zlib, os
db = sqlite3.connect(sys.argv[1])
count, bomb = int(sys.argv[2]), sys.argv[3] == 'bomb'
z = zlib.compressobj(9)
chunk = bytes(1 << 20)
parts = [z.compress(chunk) for _ in range(1024)]
blob = b''.join(parts) + z.flush()
rows = [r[0] for r in db.execute("SELECT id FROM items WHERE type='element' ORDER BY id")][:count]
for rowid in rows:
    if bomb:
        db.execute('UPDATE items SET data=?, sz=? WHERE id=?', (blob, 1 << 30, rowid))
    else:
        junk = os.urandom(len(blob))
        db.execute('UPDATE items SET data=?, sz=? WHERE id=?', (junk, len(junk), rowid))
db.commit()
)";

} // namespace

// Does the measuring inside the child that openCostInChild starts, and reports through one printed
// line.
TEST_CASE(kCostCase)
{
    // Unset in an ordinary run of the tests, where this case ends at once and passes.
    const QByteArray path = qgetenv(kCostChild);
    if (path.isEmpty())
        return;
    doctests::DocFixture f;
    double least = 1e30;
    // Three opens, each into a new document, of which the cheapest counts. The first also pays for
    // things set up once per process.
    for (int round = 0; round < 3; ++round) {
        CADDoc doc(f.folder.app());
        QStringList messages;
        // Read after the document is made, so that its construction is not part of the cost.
        const double before = processCpuSeconds();
        QVD_LoadFile(&doc, QString::fromUtf8(path), false, messages);
        least = std::min(least, processCpuSeconds() - before);
    }
    // This peak takes in the program's start and the fixture as well; the caller removes that
    // share by subtracting the peak of an empty design.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("OPEN-COST %ld %.6f\n", usage.ru_maxrss, least);
    // Standard output is a pipe here and is buffered in blocks, so the line is pushed out at once.
    std::fflush(stdout);
}

TEST_CASE_FIXTURE(SavedDesignWindow, "File > Open of a design whose job numbers are no numbers or far out of "
                                     "range: each is named as the file held it, the design is modified and "
                                     "holds what the forms would use")
{
    // In the first three variants the table's keys all get the same unusable text; in the last,
    // each key gets its own far value.
    for (const char* variant : {"nan", "inf", "-inf", "far"}) {
        CAPTURE(variant);
        const std::string damaged =
            dir.file(std::string("job-") + (variant[0] == '-' ? "minus" : variant) + ".qvd");
        // Every variant starts from a new copy of the good design, so damage does not add up.
        tsupport::WriteBytes(damaged, tsupport::ReadBytes(path));
        const bool far = std::string(variant) == "far";
        // Both signs of infinity are worded alike.
        const char* what = std::string(variant) == "nan" ? "is not a number" : "is infinite";
        QJsonObject values;
        QStringList sentences;
        // Builds the damage and the expected warning from the same rows. For the width, "nan"
        // gives "The job's stock width in the file is not a number; 203.2 mm is used." and the far
        // value gives "The job's stock width in the file, 1e+300 mm, is outside 25 to 100000 mm;
        // 100000 mm is used."
        for (const JobValue& v : jobValues()) {
            // The JSON object sorts its keys, so the rows are written in another order than the
            // table's. The order of the sentences must therefore be the program's own.
            values.insert(v.key, far ? v.far : variant);
            const QString name = QStringLiteral("The job's %1 in the file").arg(QLatin1String(v.name));
            if (far)
                sentences << QStringLiteral("%1, %2, is outside %3; %4 is used.")
                                 .arg(name, valueText(QByteArray(v.far).toDouble(), v.unit),
                                      QLatin1String(v.range), valueText(v.nearest, v.unit));
            else
                sentences << QStringLiteral("%1 %2; %3 is used.")
                                 .arg(name, QLatin1String(what), valueText(v.fallback, v.unit));
        }
        setParams(damaged, values);

        const QStringList shown = openThroughMenu(win, damagedQs(damaged));
        // One box has to hold the sentences together, one to a line, instead of a box for each
        // value. Stopping here also protects the access to the first entry below.
        REQUIRE(shown.size() == 1);
        CHECK(shown[0] == "Warning: " + sentences.join('\n'));
        CHECK(doc->fileName() == damagedQs(damaged));
        // Nobody has edited the design, but it now differs from its file, so closing it must offer
        // to save the corrected values.
        CHECK(doc->needsSave());
        CHECK(win.window.isWindowModified());
        for (const JobValue& v : jobValues()) {
            CAPTURE(v.key);
            CHECK(v.read(doc) == doctest::Approx(far ? v.nearest : v.fallback));
        }
        // The rest of the design is there.
        CHECK(doc->elements().size() == 6);
        CHECK(doc->toolpathManager().toolpathCount() == 2);
    }
}

TEST_CASE_FIXTURE(SavedDesignWindow,
                  "File > Open of a design whose job numbers lie on a bound of what a design "
                  "can mean opens without a word; a hair past the bound is named")
{
    // The saved stock is 200 by 150 by 12 mm.
    struct Bound
    {
        const char* key;
        double at;
        double past;
        const char* sentence;
        std::function<double(CADDoc*)> read;
    };
    // The limits of the program zero reach 10000 mm beyond the stock: X up to 200 + 10000 = 10200,
    // Y up to 150 + 10000 = 10150 and Z down to -(12 + 10000) = -10012.
    const Bound bounds[] = {
        {"retract", 0.001, 0.0009,
         "The job's retract height in the file, 0.0009 mm, is outside 0.001 to 100000 mm; 0.001 mm is used.",
         [](CADDoc* d) { return d->jobSetup().retract; }},
        {"zero_y", -10000, -10000.5,
         "The job's program zero Y in the file, -10000.5 mm, is outside -10000 to 10150 mm; -10000 mm is "
         "used.",
         [](CADDoc* d) { return d->jobSetup().zeroY; }},
        {"zero_x", 10200, 10200.5,
         "The job's program zero X in the file, 10200.5 mm, is outside -10000 to 10200 mm; 10200 mm is used.",
         [](CADDoc* d) { return d->jobSetup().zeroX; }},
        {"zero_z", -10012, -10012.5,
         "The job's program zero Z in the file, -10012.5 mm, is outside -10012 to 10000 mm; -10012 mm is "
         "used.",
         [](CADDoc* d) { return d->jobSetup().zeroZ; }},
        {"width", 25, 24.5,
         "The job's stock width in the file, 24.5 mm, is outside 25 to 100000 mm; 25 mm is used.",
         [](CADDoc* d) { return d->jobSetup().width; }},
        {"tile_overlap_y", 0, -0.5,
         "The job's tile overlap in the file, -0.5 mm, is outside 0 to 100000 mm; 0 mm is used.",
         [](CADDoc* d) { return d->tileSettings().overlapY; }},
    };
    for (const Bound& b : bounds) {
        // First the bound itself, which must be accepted, then the value just past it.
        for (const bool past : {false, true}) {
            CAPTURE(b.key);
            CAPTURE(past);
            const std::string damaged = dir.file("bound.qvd");
            // The same file name is used again, so the good design is written over the last
            // round's damage and a single key is wrong at a time.
            tsupport::WriteBytes(damaged, tsupport::ReadBytes(path));
            // Seventeen significant digits bring a double back unchanged, so the value read is
            // exactly the one meant and does not slip over the bound.
            setParams(damaged, QJsonObject{{b.key, QString::number(past ? b.past : b.at, 'g', 17)}});
            const QStringList shown = openThroughMenu(win, damagedQs(damaged));
            // The same result in both rounds: a value on the bound is kept, and one past it is
            // moved there. The comparison is exact because the bound itself is used.
            CHECK(b.read(doc) == b.at);
            if (past) {
                CHECK(shown == QStringList{QStringLiteral("Warning: ") + b.sentence});
                CHECK(doc->needsSave());
            } else {
                // A value on the bound needs no correction, so there is neither a warning nor a
                // change to save.
                CHECK(shown.isEmpty());
                CHECK_FALSE(doc->needsSave());
            }
        }
    }
}

TEST_CASE(
    "File > Open of a design whose program zero lies off its stock and below it: the zero comes back as "
    "saved, without a word, and the G-code is the same")
{
    struct Zero
    {
        double x, y, z;
    };
    // The stock is 200 by 150 by 12 mm: a zero on a fence beside it, then one below its bottom.
    for (const Zero zero : {Zero{3.25, -1.5, 0.0}, Zero{3.25, -1.5, -16.0}}) {
        // With a stock 12 mm thick, a zero at Z -16 lies 4 mm below its bottom, and X 3.25 with Y
        // -1.5 lies beside its edge.
        CAPTURE(zero.z);
        tsupport::TempDir dir;
        const std::string path = dir.file("fence.qvd");
        std::string before;
        {
            // The block ends this design, and the settings folder of its fixture, before the
            // window below is made.
            design::Design d(false);
            d.doc->setProgramZero(zero.x, zero.y);
            d.doc->setZeroZ(zero.z);
            QString message;
            REQUIRE(DocWriters::saveDocumentQuietly(d.doc.get(), damagedQs(path), false, message));
            // Written from the design still in memory, so it owes nothing to the reading of the
            // file that is under test.
            before = gcodeOf(nullptr, d.doc.get(), dir.file("before.nc"));
        }
        WindowFixture win;
        CADDoc* doc = win.window.document();
        const QStringList shown = openThroughMenu(win, damagedQs(path));
        CHECK(shown.isEmpty());
        CHECK_FALSE(doc->needsSave());
        CHECK_FALSE(win.window.isWindowModified());
        // Exact comparison is right here: 3.25, -1.5 and -16 have exact binary forms, so a
        // faithful save and load changes no bit.
        CHECK(doc->jobSetup().zeroX == zero.x);
        CHECK(doc->jobSetup().zeroY == zero.y);
        CHECK(doc->jobSetup().zeroZ == zero.z);
        const std::string after = gcodeOf(win.window.widget(), doc, dir.file("after.nc"));
        CHECK(after == before);
        // The zero is what moves the program: on the stock's corner every move would shift.
        doc->setProgramZero(0.0, 0.0);
        doc->setZeroZ(0.0);
        // If the zero had no influence on the program, the equality above would prove nothing.
        CHECK(gcodeOf(win.window.widget(), doc, dir.file("corner.nc")) != after);
    }
}

TEST_CASE_FIXTURE(SavedDesignWindow, "File > Open of a design whose toolpath holds numbers JSON cannot: the "
                                     "toolpath opens with them replaced and named")
{
    // The pocket gets the infinite, undefined and huge numbers; the contour gets a tab width of
    // 1e999, which is a valid JSON number but too large for a double.
    const auto r = tsupport::RunPython(kPythonToolpathNumbers, {path, "{pocket}", "{contour}"});
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);

    // What a new pocket holds, held to the pane's ranges.
    const QJsonObject fresh = PocketToolpath::create(doc, QString())->toJson();
    // The expected replacements are taken from a newly made toolpath and the pane's limits, so a
    // changed default does not break the test.
    const double stepdown = toolpathlimits::kDepthPerPass.nearest(fresh.value("stepdown").toDouble());
    const double stepover =
        toolpathlimits::kStepover.eitherUnit().nearest(fresh.value("stepover").toDouble());
    const double ramp = toolpathlimits::kRampAngle.nearest(fresh.value("ramp_angle").toDouble());
    // Tabs are looked up in a new contour, since it is the contour whose tab width is damaged.
    const double tab = toolpathlimits::kTabSize.eitherUnit().nearest(
        ContourToolpath::create(doc, QString())->toJson().value("tab_width").toDouble());

    const QStringList shown = openThroughMenu(win, damagedQs(path));
    const QString of = QStringLiteral(" of the toolpath \"Bowl\" in the file");
    // The contour's sentence comes first, although the script damages the pocket first. The rest
    // diameter of 1e300 is still finite, so it is reported as out of range and moved to the upper
    // limit, 50.8. The tool's diameter is replaced without its value being named.
    const QStringList sentences{
        "The tab width of the toolpath \"Outline\" in the file is infinite; " + valueText(tab, " mm") +
            " is used.",
        "The depth per pass" + of + " is infinite; " + valueText(stepdown, " mm") + " is used.",
        "The stepover" + of + " is not a number; " + valueText(stepover, " mm") + " is used.",
        "The ramp angle" + of + " is infinite; " + valueText(ramp, " degrees") + " is used.",
        "The rest diameter" + of + ", 1e+300 mm, is outside 0.25 to 50.8 mm; 50.8 mm is used.",
        "The tool.diameter" + of + " is not a number; its default is used.",
    };
    REQUIRE(shown.size() == 1);
    CHECK(shown[0] == "Warning: " + sentences.join('\n'));
    CHECK(doc->needsSave());
    CHECK(win.window.isWindowModified());

    ToolpathManager& manager = doc->toolpathManager();
    // Damaged numbers must not cost the design a toolpath: both are still there.
    REQUIRE(manager.toolpathCount() == 2);
    IToolpath::Ptr pocket;
    // Found by its identifier, so the check does not depend on the order in which the toolpaths
    // were loaded.
    for (int i = 0; i < manager.toolpathCount(); ++i)
        if (manager.toolpathAt(i)->uuid() == "{pocket}")
            pocket = manager.toolpathAt(i);
    REQUIRE(pocket);
    // Written out as JSON again, this shows what the toolpath would save, which must be the values
    // that the warning announced.
    const QJsonObject held = pocket->toJson();
    CHECK(held.value("stepdown").toDouble() == doctest::Approx(stepdown));
    CHECK(held.value("stepover").toDouble() == doctest::Approx(stepover));
    CHECK(held.value("ramp_angle").toDouble() == doctest::Approx(ramp));
    CHECK(held.value("rest_diameter").toDouble() == 50.8);
    // A field that was not damaged comes through as it was.
    CHECK(held.value("name").toString() == "Bowl");
    for (int i = 0; i < manager.toolpathCount(); ++i)
        if (manager.toolpathAt(i)->uuid() == "{contour}")
            CHECK(manager.toolpathAt(i)->toJson().value("tab_width").toDouble() == doctest::Approx(tab));
}

TEST_CASE_FIXTURE(SavedDesignWindow, "File > Open of a design whose retract height is inf: the G-code lifts "
                                     "to the safe height the forms would use, judged by rs274")
{
    // The design is damaged in place, which is harmless to the other tests because the fixture
    // saves a new one for each of them.
    setParams(path, QJsonObject{{"retract", "inf"}});

    const QStringList shown = openThroughMenu(win, damagedQs(path));
    CHECK(shown ==
          QStringList{"Warning: The job's retract height in the file is infinite; 6.35 mm is used."});
    CHECK(doc->needsSave());
    // The heights judged below rest on these two values: only with the program zero at Z 0 does a
    // retract of 6.35 appear as Z 6.35 in the G-code.
    REQUIRE(doc->jobSetup().retract == 6.35);
    REQUIRE(doc->jobSetup().zeroZ == 0.0);

    const std::string program = dir.file("job.nc");
    // The returned text is not needed; rs274 reads the file this leaves behind.
    gcodeOf(win.window.widget(), doc, program);

    tsupport::TempDir rs;
    tsupport::WriteBytes(rs.file("tools.tbl"), "T1 P1 D6.35 ;\nT2 P2 D6 ;\n");
    const auto canon = tsupport::RunRs274({"-t", rs.file("tools.tbl"), "-g", program});
    REQUIRE_MESSAGE(canon.exitCode == 0, (canon.out + canon.err));
    // The script follows the interpreter's list of moves and looks at the traverses. Feeds count
    // only for knowing where the tool stands before the next traverse.
    const auto judged = tsupport::RunPython(kPythonTraverses, {}, canon.out);
    REQUIRE_MESSAGE(judged.exitCode == 0, judged.err);
    std::istringstream in(judged.out);
    int moves = 0;
    double lowest = 0, highest = 0;
    in >> moves >> lowest >> highest;
    MESSAGE("traverses across ", moves, ", lowest ", lowest, ", highest ", highest);
    // Without a sideways traverse the script's lowest height would stay at its starting value of
    // 1e9, so there must be moves to judge.
    CHECK(moves >= 2);
    // The lowest sideways traverse and the highest traverse of any kind are both held to 6.35, so
    // a move across at a lower height fails, and so does a lift beyond it.
    CHECK(lowest == doctest::Approx(6.35));
    CHECK(highest == doctest::Approx(6.35));
}

TEST_CASE("File > Open of a design of element records that each claim and truly inflate to 1 GiB: refused "
          "unread, in little memory and time")
{
    tsupport::TempDir dir;
    // The designs to be damaged get two elements more than this, 14 in all, so that good records
    // remain beside the bad ones.
    const int bombs = 12;
    std::string paths[3];
    const char* names[3] = {"empty.qvd", "bomb.qvd", "junk.qvd"};
    for (int i = 0; i < 3; ++i) {
        // Made before the window, whose settings folder a fixture of its own would replace.
        doctests::DocFixture d;
        // The first design stays empty; its peak of memory is what the program needs anyway.
        if (i > 0)
            for (int e = 0; e < bombs + 2; ++e)
                d.doc->addElement(doctests::square(e * 20, 0, 10));
        paths[i] = dir.file(names[i]);
        QString message;
        REQUIRE(DocWriters::saveDocumentQuietly(d.doc.get(), damagedQs(paths[i]), false, message));
    }
    for (const char* kind : {"bomb", "junk"}) {
        // The first letter of the kind picks the file: "bomb" goes to the second path and "junk"
        // to the third.
        const auto r =
            tsupport::RunPython(kPythonBombs, {paths[kind[0] == 'b' ? 1 : 2], std::to_string(bombs), kind});
        REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    }
    WindowFixture f;
    CADDoc* doc = f.window.document();
    const std::size_t size = tsupport::ReadBytes(paths[1]).size();
    MESSAGE("bomb design: ", size, " bytes");
    // Twelve records of about 1 MB each; a smaller file would mean that the replacement had not
    // taken place.
    CHECK(size > 12 * 1000 * 1000);

    const QStringList shown = openThroughMenu(f, damagedQs(paths[1]));
    CHECK(shown == QStringList{"Warning: 12 elements could not be read; saving will leave them out"});
    // Of 14 elements 12 are refused and 2 remain, so bad records do not take the good ones with
    // them.
    CHECK(doc->elements().size() == 2);
    CHECK(doc->needsSave());
    CHECK(f.window.isWindowModified());

    const OpenCost empty = openCostInChild(paths[0]);
    const OpenCost bomb = openCostInChild(paths[1]);
    // This design stores as many bytes per record but claims no larger size, so it sets the
    // measure for the time that refusing may take.
    const OpenCost junk = openCostInChild(paths[2]);
    // Kilobytes become megabytes, and subtracting the empty design's peak leaves what opening the
    // records added.
    const double growthMb = double(bomb.maxRssKb - empty.maxRssKb) / 1024.0;
    MESSAGE("peak above an empty design's: ", growthMb, " MB; CPU of an open: bomb ", bomb.cpuSeconds,
            " s, the same records stored whole ", junk.cpuSeconds, " s, empty ", empty.cpuSeconds, " s");
    // A single inflated record would take 1024 MB, so half of that is enough to show that none was
    // unpacked whole.
    CHECK(growthMb < 512.0);
    // Refusing the records costs no more than reading as many bytes that claim nothing more.
    CHECK(bomb.cpuSeconds <= 3.0 * std::max(junk.cpuSeconds, empty.cpuSeconds));
}
