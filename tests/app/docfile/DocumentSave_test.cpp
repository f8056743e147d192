// The document save judged by outside readers (sqlite3, Python's sqlite3, zlib, json and PyNaCl,
// ImageMagick, xmllint, rsvg-convert, rs274), its checked and atomic writing, and a save killed at
// random moments by a child process.

#include "designfixture.h"
#include "testrounds.h"

#include "docfile/ApplicationFile.h"
#include "docfile/DocumentLoad.h"
#include "docfile/DocumentSave.h"
#include "docfile/GcodeSeal.h"

#include "base/threads/progress.h"

#include <doctest/doctest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <csignal>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// UTF-8 is the encoding compared on disk: the notes pulled out of the container are raw bytes, so
// a QString has to become the same bytes before the two can be tested for equality.
std::string qs(const QString& s)
{
    return s.toUtf8().toStdString();
}

// Hidden files are listed on purpose. An interrupted save leaves names starting with
// ".job.qvd.saving-", and without QDir::Hidden the checks for leftovers would pass while such a
// file was still there.
QStringList filesIn(const std::string& folder)
{
    return QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Checks the layout of a saved design; prints "ok" or the first thing that is wrong.
const char* const kPythonLayout = R"(
import sys, sqlite3, zlib, json
db = sqlite3.connect(sys.argv[1])
out = sys.argv[2]
def unz(data, sz):
    if data is None:
        return b''
    return data if len(data) == sz or sz == 0 else zlib.decompress(data)
params = dict(db.execute('SELECT key, value FROM params'))
expected = ['num_toolpaths', 'minimum_sendrel_version', 'active_layer', 'version', 'build_num',
    'minimum_build_num', 'width', 'height', 'thickness', 'display_mm', 'grid_enabled', 'grid_spacing',
    'zero_z', 'zero_x', 'zero_y', 'material', 'machine', 'machine_type', 'retract', 'tiling_enabled',
    'tile_margin_x', 'tile_overlap_y', 'tile_height', 'tile_current_index', 'background_visible',
    'background_rotation', 'background_scale', 'background_position_x', 'background_position_y',
    'background_opacity', 'show_notes']
assert len(expected) == 31
assert sorted(params) == sorted(expected), sorted(set(params) ^ set(expected))
for key, value in [('num_toolpaths', '2'), ('minimum_sendrel_version', '565'), ('version', '100'),
        ('build_num', '842'), ('minimum_build_num', '810'), ('width', '200.0'), ('zero_x', '1.5'),
        ('background_opacity', '0.75'), ('show_notes', '0'), ('display_mm', '1'),
        ('active_layer', '{layer-cut}'), ('material', 'Birch ply \u00e9')]:
    assert params[key] == value, (key, params[key])
rows = list(db.execute('SELECT uuid, name, type, version, sz, data FROM items ORDER BY id'))
kinds = [(r[2], r[1]) for r in rows]
assert kinds == [('layer', 'Cut'), ('layer', 'Hidden'), ('element', 'circle'), ('element', 'line'),
    ('element', 'path'), ('element', 'rectangle'), ('element', 'regular_polygon'), ('element', 'text'),
    ('toolpath_group', ''), ('toolpath', 'contour'), ('toolpath', 'pocket_toolpath'), ('model', '')], kinds
def sorted_pairs(pairs):
    keys = [k for k, _ in pairs]
    assert keys == sorted(keys), keys
    return dict(pairs)
group = None
for uuid, name, typ, version, sz, data in rows:
    raw = unz(data, sz)
    assert len(raw) == sz
    if typ == 'model':
        assert uuid == 'MODEL' and version == 'model_2' and zlib.decompress(raw)
        continue
    assert version == 'J1'
    text = raw.decode('utf-8')
    assert text.startswith('{\n    "'), text[:20]
    obj = json.loads(text, object_pairs_hook=sorted_pairs)
    if typ == 'toolpath_group':
        assert sorted(obj) == ['enabled', 'expanded', 'name', 'uuid'] and obj['name'] == 'Cutting'
        group = obj['uuid']
    if typ == 'toolpath':
        assert obj['toolpath_group'] == group
    if typ in ('layer', 'element'):
        assert obj.get('uuid', obj.get('id')) == uuid
files = {}
for name, mode, sz, data in db.execute('SELECT name, mode, sz, data FROM sqlar'):
    assert mode == 33188
    raw = unz(data, sz)
    assert len(raw) == sz
    files[name] = raw
assert sorted(files) == ['all.svg', 'background.png', 'debug.txt', 'gcode.egc', 'notes.txt', 'preview.svg']
assert files['debug.txt'] == b'OS: Linux\nQV Build: 842\n'
for name in files:
    open(out + '/' + name, 'wb').write(files[name])
print('ok')
)";

// Opens the sealed G-code without any of the program's own code. The blob is a 4-byte mark, a
// 24-byte nonce (4 to 28), a 16-byte tag (28 to 44) and then the ciphertext. PyNaCl expects the
// tag behind the ciphertext, so the two are joined in the other order. The key is the SHA-256 of
// the pass phrase, and the plain text is zlib data. A wrong mark, key or tag raises an exception,
// which the caller sees as a non-zero exit code.
const char* const kPythonUnseal = R"(
import sys, hashlib, zlib
from nacl.bindings import crypto_aead_xchacha20poly1305_ietf_decrypt as dec
blob = open(sys.argv[1], 'rb').read()
assert blob[:4] == b'QVV1'
key = hashlib.sha256(sys.argv[2].encode()).digest()
sys.stdout.buffer.write(zlib.decompress(dec(blob[44:] + blob[28:44], None, blob[4:28], key)))
)";

// Calculates each toolpath by a direct call instead of through the pool, so the results are there
// when this returns. One expression context, taken up front, serves all of them.
void calculateAll(CADDoc& doc)
{
    const auto context = doc.toolpathManager().expressionContext();
    for (const IToolpath::Ptr& t : doc.toolpathManager().allToolpaths())
        t->calculate(ToolpathTile(), context, true);
    // The manager must agree that nothing is calculating any more. A save made while it thinks
    // otherwise leaves the G-code out, and the comparison that follows would fail for the wrong
    // reason.
    REQUIRE_FALSE(doc.toolpathManager().updateCalculatingState());
}

} // namespace

TEST_CASE("a whole design is saved for outside readers and loads and saves back to the same dump")
{
    design::Design d;
    d.calculate();
    tsupport::TempDir dir;
    const std::string path = dir.file("job.qvd");
    d.doc->setFileName(QString::fromStdString(path));
    QString message;
    REQUIRE(DocWriters::saveDocumentQuietly(d.doc.get(), QString::fromStdString(path), true, message));
    CHECK(message.isEmpty());
    CHECK_FALSE(d.doc->needsSave());
    CHECK(filesIn(dir.path()) == QStringList{"job.qvd"});

    // The two statements print one line each: the integrity verdict, then the number of
    // parameters, which is the same 31 that the layout script lists by name.
    auto r = tsupport::RunProgram("/usr/bin/sqlite3",
                                  {path, "PRAGMA integrity_check; SELECT count(*) FROM params;"});
    CHECK(r.out == "ok\n31\n");

    tsupport::TempDir out;
    // The script does two jobs: it asserts the layout, and it unpacks each archived file into the
    // out folder, where the checks below read them. A blob whose length equals its recorded size
    // is taken as stored plainly, any other is inflated. A failed assertion prints a traceback
    // instead of "ok", so the test has to stop here rather than go on with missing files.
    r = tsupport::RunPython(kPythonLayout, {path, out.path()});
    REQUIRE_MESSAGE(r.out == "ok\n", (r.out + r.err));

    r = tsupport::RunProgram("/usr/bin/identify", {"-format", "%m %w %h", out.file("background.png")});
    CHECK(r.out == "PNG 16 8");
    // xmllint proves the file is well-formed XML, and rsvg-convert that it can also be drawn. Both
    // renditions are drawn to the same svg.png, of which only the exit code matters.
    for (const char* svg : {"all.svg", "preview.svg"}) {
        CAPTURE(svg);
        CHECK(tsupport::RunProgram("/usr/bin/xmllint", {"--noout", out.file(svg)}).exitCode == 0);
        CHECK(tsupport::RunProgram("/usr/bin/rsvg-convert", {"-o", out.file("svg.png"), out.file(svg)})
                  .exitCode == 0);
    }
    // The hidden layer's line is only in the full rendition.
    CHECK(tsupport::ReadBytes(out.file("all.svg")).size() >
          tsupport::ReadBytes(out.file("preview.svg")).size());
    CHECK(tsupport::ReadBytes(out.file("notes.txt")) == qs(design::kNotes));

    r = tsupport::RunPython(kPythonUnseal, {out.file("gcode.egc"), kGcodePassPhrase});
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    const std::string gcode = r.out;
    CHECK(gcode.find("M02") != std::string::npos);
    tsupport::WriteBytes(out.file("job.ngc"), gcode);
    // The interpreter needs a tool table to resolve the tool numbers in the program, so one with
    // entries for T1 and T2 is written next to it.
    tsupport::WriteBytes(out.file("tools.tbl"), "T1 P1 D6.35 ;\nT2 P2 D6 ;\n");
    r = tsupport::RunRs274({"-t", out.file("tools.tbl"), "-g", out.file("job.ngc")});
    CHECK_MESSAGE(r.exitCode == 0, (r.out + r.err));
    // An exit code of 0 would also fit a program that does nothing. A straight feed among the
    // interpreter's calls shows that cutting moves were really read.
    CHECK(r.out.find("STRAIGHT_FEED") != std::string::npos);

    // Open it in another document, save that, and compare.
    doctests::DocFixture other;
    QStringList messages;
    REQUIRE(QVD_LoadFile(other.doc.get(), QString::fromStdString(path), false, messages));
    CHECK(messages.isEmpty());
    CHECK(other.doc->fileName() == QString::fromStdString(path));
    CHECK_FALSE(other.doc->needsSave());
    // The counts match the rows the layout script found: six elements, the layers Cut and Hidden,
    // one toolpath group, two toolpaths and one model.
    CHECK(other.doc->elements().size() == 6);
    CHECK(other.doc->layers().size() == 2);
    CHECK(other.doc->toolpathManager().groupCount() == 1);
    CHECK(other.doc->toolpathManager().toolpathCount() == 2);
    CHECK(other.doc->artDoc()->componentCount() == 1);
    CHECK(other.doc->notes() == design::kNotes);
    CHECK_FALSE(other.doc->showNotes());
    CHECK_FALSE(other.doc->backgroundSettings().image.isNull());
    // The second save needs calculated toolpaths to write its G-code, as the first one had.
    // Otherwise the two dumps would differ by that file.
    calculateAll(*other.doc);
    const std::string again = dir.file("again.qvd");
    REQUIRE(DocWriters::saveDocumentQuietly(other.doc.get(), QString::fromStdString(again), true, message));
    tsupport::WriteBytes(dir.file("first.json"), design::dump(path));
    tsupport::WriteBytes(dir.file("again.json"), design::dump(again));
    // The comparison takes file paths, hence the two dumps written just above. An empty string
    // means that no difference was found.
    CHECK(design::dumpDifference(dir.file("first.json"), dir.file("again.json")) == "");
}

TEST_CASE("a cancelled save or one while toolpaths calculate writes everything but the G-code")
{
    design::Design d(false);
    tsupport::TempDir dir;
    struct Case
    {
        const char* what;
        bool calculated;
        bool cancel;
        // The exact text expected back. A cancelled save reports nothing here, so only the
        // document's unsaved mark tells it from a complete one.
        const char* message;
        // Whether the document counts as saved afterwards, not whether a file was written: all
        // three cases must leave a file that opens.
        bool saved;
    };
    // The order matters. The cases share one design, and nothing here undoes a calculation, so the
    // case that needs uncalculated toolpaths has to come first.
    const Case cases[] = {
        {"calculating", false, false, kGcodeNotSavedMessage, true},
        {"cancelled", true, true, "", false},
        {"complete", true, false, "", true},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        if (c.calculated)
            d.calculate();
        // Sets the mark again for each case, since the case before may have cleared it. What
        // needsSave() says afterwards is then the work of this save alone.
        d.doc->markNeedsSave();
        const std::string path = dir.file(std::string(c.what) + ".qvd");
        // The progress is killed before the save starts, so the cancellation does not depend on
        // timing.
        auto root = std::make_shared<vx::progress>();
        if (c.cancel)
            root->Kill();
        QString message;
        // True is expected even for the cancelled case: the file was written, only without its
        // G-code.
        REQUIRE(
            DocWriters::saveDocumentQuietly(d.doc.get(), QString::fromStdString(path), true, message, root));
        CHECK(message == QString::fromLatin1(c.message));
        CHECK(d.doc->needsSave() == !c.saved);
        db::ApplicationFile file;
        REQUIRE(file.open(path));
        std::string bytes;
        // Only the complete case has G-code: "calculating" gives false because nothing was
        // calculated, "cancelled" gives true and not true, which is false, and "complete" gives
        // true.
        CHECK(file.getFile("gcode.egc", bytes) == (c.calculated && !c.cancel));
        CHECK(file.getFile("all.svg", bytes));
        int count = 0;
        // The toolpaths are still recorded as part of the design when their G-code is left out, so
        // the count is 2 in each case.
        CHECK(file.getParam("num_toolpaths", count));
        CHECK(count == 2);
    }
}

TEST_CASE(
    "a save that cannot be written whole leaves the old file, no temporary file and an unsaved document")
{
    design::Design d(false);
    tsupport::TempDir dir;
    const std::string path = dir.file("job.qvd");
    QString message;
    REQUIRE(DocWriters::saveDocumentQuietly(d.doc.get(), QString::fromStdString(path), true, message));
    // The bytes of a good save, kept so that the failing save can be shown to have left the file
    // untouched. doctest runs the test case from the top for each subcase, so each has its own
    // folder, design and first save.
    const std::string old = tsupport::ReadBytes(path);

    SUBCASE("a folder that does not exist")
    {
        d.doc->markNeedsSave();
        CHECK_FALSE(DocWriters::saveDocumentQuietly(
            d.doc.get(), QString::fromStdString(dir.file("gone/job.qvd")), true, message));
        // The message is the fixed text, a line break, and then the reason given by the system.
        CHECK(message.startsWith(QString::fromLatin1(kSaveFailedMessage) + "\n"));
        CHECK(message.contains("No such file"));
        CHECK(d.doc->needsSave());
    }
    SUBCASE("a full file system")
    {
        // Everything this process writes stops at the limit, as on a full disk.
        for (int i = 0; i < 400; ++i)
            d.doc->addElement(doctests::square(i % 20 * 10, i / 20 * 7, 5));
        // Writing past the size limit raises SIGXFSZ, which by default ends the process. Once
        // ignored, the write fails with an error instead, which is what the save has to cope with.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        REQUIRE(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        rlimit limited = saved;
        // Only the soft limit is lowered, to 24576 bytes. The hard limit stays as it was, because
        // an ordinary process may raise its soft limit back up to the hard one but cannot raise
        // the hard one again.
        limited.rlim_cur = 24 * 1024;
        REQUIRE(setrlimit(RLIMIT_FSIZE, &limited) == 0);
        // The result is kept and checked only after the limit is lifted, since the limit holds for
        // the whole process and would also cut off test output that goes to a file.
        const bool ok =
            DocWriters::saveDocumentQuietly(d.doc.get(), QString::fromStdString(path), true, message);
        // The limit goes first and the signal handling second. The other way round, a write
        // between the two could still end the process.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        CHECK_FALSE(ok);
        CHECK(message.startsWith(QString::fromLatin1(kSaveFailedMessage) + "\n"));
        CHECK(d.doc->needsSave());
        CHECK(tsupport::ReadBytes(path) == old);
    }
    // Runs after either subcase: the file of the first save is there and nothing has been left
    // beside it.
    CHECK(filesIn(dir.path()) == QStringList{"job.qvd"});
}

TEST_CASE("saves killed at random moments leave the old or a new document, never a broken one" *
          doctest::test_suite("slow"))
{
    tsupport::TempDir dir;
    const std::string path = dir.file("job.qvd");
    design::Design d(false);
    d.doc->setNotes(qMakePair(QStringLiteral("first"), true));
    QString message;
    QElapsedTimer clock;
    clock.start();
    REQUIRE(DocWriters::saveDocumentQuietly(d.doc.get(), QString::fromStdString(path), true, message));
    // Kills land anywhere in the first save and a half: before, inside and between saves.
    const int window = std::max<int>(20, int(3 * clock.elapsed() / 2));

    std::mt19937_64 rng = tsupport::MakeRng();
    int kills = 0;
    const int rounds = tsupport::TestRounds(200);
    for (int round = 0; round < rounds; ++round) {
        CAPTURE(round);
        // A forked process has only the forking thread: the pool must not believe in others.
        QThreadPool::globalInstance()->waitForDone();
        // The child works on its own copy of the document. What it adds never reaches the parent,
        // so each round's child starts again from the same six elements, while the file on disk
        // carries over from round to round.
        const pid_t child = ::fork();
        REQUIRE(child >= 0);
        if (child == 0) {
            // Two designs in turn, told apart by their notes and element count.
            for (int i = 0;; ++i) {
                // The first pass stores "save 0" with seven elements, the second "save 1" with the
                // same seven, the third "save 0" with eight. The loop has no end of its own and no
                // checks: the parent's kill stops it.
                d.doc->setNotes(qMakePair(QStringLiteral("save %1").arg(i % 2), true));
                if (i % 2 == 0)
                    d.doc->addElement(doctests::square(i % 50, 0, 3));
                DocWriters::saveDocumentQuietly(d.doc.get(), QString::fromStdString(path), true, message);
            }
        }
        QThread::msleep(std::uniform_int_distribution<int>(0, window)(rng));
        REQUIRE(::kill(child, SIGKILL) == 0);
        int status = 0;
        // Waiting makes sure the child is gone before the file is read, so no save is still
        // running, and it clears the ended process away before the next round.
        REQUIRE(::waitpid(child, &status, 0) == child);
        CHECK(WIFSIGNALED(status));
        ++kills;

        // Read whole by the container: every record and the notes, and the elements counted.
        db::ApplicationFile file;
        REQUIRE(file.open(path));
        std::string notes;
        REQUIRE(file.getFile("notes.txt", notes));
        int elements = 0;
        // Counts the element records that come with data, so an element whose contents are missing
        // shows up as a count that is too low.
        file.forEachItem("element",
                         [&](const std::string&, const std::string&, const std::string&, const std::string&,
                             const std::string& data) { elements += data.empty() ? 0 : 1; });
        int count = 0;
        // Only the presence of the parameter is required here; its value is not compared.
        REQUIRE(file.getParam("show_notes", count));
        REQUIRE_MESSAGE((notes == "first" || notes == "save 0" || notes == "save 1"), notes);
        // The notes tell which save the file came from, and the element count must belong to the
        // same one. "first" goes with exactly six elements, while any save by a child has added at
        // least one. A mixture of two saves would break this pairing.
        if (notes == "first")
            REQUIRE(elements == 6);
        else
            REQUIRE(elements >= 7);
        file.close();
        // An interrupted save may leave its temporary file behind; nothing else. The next save
        // takes away those of the saves before it.
        for (const QString& name : filesIn(dir.path()))
            if (name != "job.qvd")
                CHECK(name.startsWith(".job.qvd.saving-"));
    }
    CHECK(kills == rounds);
    // The parent's own save, after the last kill, has to clear away whatever temporary files the
    // killed children left.
    REQUIRE(DocWriters::saveDocumentQuietly(d.doc.get(), QString::fromStdString(path), true, message));
    CHECK(filesIn(dir.path()) == QStringList{"job.qvd"});
}

TEST_CASE("a save behind its dialog while toolpaths calculate on the pool reads nothing they write")
{
    // Run under ThreadSanitizer by scripts/tsan.sh 'docfile'.
    design::Design d(false);
    for (int i = 0; i < 60; ++i)
        d.doc->addElement(doctests::square(i % 10 * 15, i / 10 * 15, 10));
    ToolpathManager& manager = d.doc->toolpathManager();
    const auto context = manager.expressionContext();
    // The calculations are started and not waited for, so they can overlap with the save below.
    for (const IToolpath::Ptr& t : manager.allToolpaths())
        t->calculateInThreadPool(ToolpathTile(), context, manager.pool(), true);
    tsupport::TempDir dir;
    QString message;
    REQUIRE(DocWriters::saveDocument(nullptr, d.doc.get(), QString::fromStdString(dir.file("busy.qvd")), true,
                                     message));
    // Comes after the save on purpose, as cancelling earlier would take away the overlap being
    // tested. It also asks for work still queued or running to stop before the design goes out of
    // scope.
    manager.cancelAll();
    // Either the calculations were still running (no G-code) or they had finished.
    CHECK((message.isEmpty() || message == QString::fromLatin1(kGcodeNotSavedMessage)));
    db::ApplicationFile file;
    REQUIRE(file.open(dir.file("busy.qvd")));
    int count = 0;
    // Holds whichever way the race went: the toolpaths are recorded with or without their G-code.
    CHECK(file.getParam("num_toolpaths", count));
    CHECK(count == 2);
}
