// The document load on files that Python builds from scratch (so that our own writer is not the
// judge of our reader), merging a file as one undo step, and files mutated page by page and item
// by item, which must load or fail but never crash.

#include "designfixture.h"
#include "testrounds.h"

#include "docfile/ApplicationFile.h"
#include "docfile/DocumentLoad.h"
#include "docfile/DocumentSave.h"
#include "relief/qvArtDoc.h"
#include "toolpaths/kinds/AdvancedVCarveToolpath.h"

#include <doctest/doctest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <random>

namespace {

// Writes a document file from a JSON description on standard input: params (key to text),
// items ([uuid, type, name, version, text]) and files (name to text). Items are stored the way
// the container stores them: zlib when that is shorter.
const char* const kPythonBuild = R"(
import sys, sqlite3, zlib, json
spec = json.load(sys.stdin)
db = sqlite3.connect(sys.argv[1])
db.executescript('''
CREATE TABLE metadata(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE sqlar(name TEXT PRIMARY KEY, mode INT, mtime INT DEFAULT CURRENT_TIMESTAMP, sz INT, data BLOB);
CREATE TABLE params(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE items(id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT UNIQUE, name TEXT, type TEXT,
    version TEXT, sz INT, data BLOB);
CREATE TABLE log(id INTEGER PRIMARY KEY AUTOINCREMENT, time INT DEFAULT CURRENT_TIMESTAMP, type TEXT,
    name TEXT, data TEXT);
''')
def pack(raw):
    z = zlib.compress(raw, 9)
    return z if len(z) < len(raw) else raw
for key, value in spec['params'].items():
    db.execute('INSERT INTO params VALUES (?, ?)', (key, value))
for uuid, typ, name, version, text in spec['items']:
    raw = text.encode('utf-8')
    db.execute('INSERT INTO items (uuid, name, type, version, sz, data) VALUES (?, ?, ?, ?, ?, ?)',
               (uuid, name, typ, version, len(raw), pack(raw)))
for name, text in spec.get('files', {}).items():
    raw = text.encode('utf-8')
    db.execute('INSERT INTO sqlar (name, mode, sz, data) VALUES (?, 33188, ?, ?)', (name, len(raw), pack(raw)))
db.commit()
)";

QString jsonText(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// A document described as data, with defaults that load. A test changes the params, items or files
// and then calls write once for a path. The params are all strings, because the container's table
// stores them as text. The default active layer {L2} has no item here; baseSpec adds it.
struct Spec
{
    QJsonObject params{
        {"width", "300"},      {"height", "200.5"},      {"thickness", "18"}, {"display_mm", "1"},
        {"grid_enabled", "0"}, {"grid_spacing", "10"},   {"zero_z", "0"},     {"zero_x", "0"},
        {"zero_y", "0"},       {"material", "MDF"},      {"machine", "M"},    {"machine_type", "T"},
        {"retract", "4"},      {"active_layer", "{L2}"}, {"version", "100"},  {"minimum_build_num", "810"},
        {"show_notes", "0"},
    };
    QJsonArray items;
    // Becomes an entry of the sqlar table. The loader reads this one as the document's notes.
    QJsonObject files{{"notes.txt", "Read me"}};

    // The array order uuid, type, name, version, text is the one the Python loop unpacks. Keep
    // both in step, here and in rawItem.
    void item(const QString& uuid, const QString& type, const QString& name, const QJsonObject& data,
              const QString& version = "J1")
    {
        items.append(QJsonArray{uuid, type, name, version, jsonText(data)});
    }
    // Takes the text as it is, for records that are not valid JSON or not JSON at all.
    void rawItem(const QString& uuid, const QString& type, const QString& name, const QString& version,
                 const QString& text)
    {
        items.append(QJsonArray{uuid, type, name, version, text});
    }

    // The path must not hold a document yet, since the script creates its tables and would stop on
    // existing ones. A Python error ends the test case with the script's error output.
    std::string write(const std::string& path) const
    {
        const QJsonObject spec{{"params", params}, {"items", items}, {"files", files}};
        const auto r = tsupport::RunPython(kPythonBuild, {path}, jsonText(spec).toStdString());
        REQUIRE_MESSAGE(r.exitCode == 0, r.err);
        return path;
    }
};

// Used twice: as the data of a layer item, and embedded in an element to say which layer it is on.
QJsonObject layerJson(const QString& uuid, const QString& name)
{
    return QJsonObject{{"uuid", uuid}, {"name", name}, {"visible", true}, {"locked", false},
                       {"red", 10},    {"green", 20},  {"blue", 30}};
}

// The container around it is built by Python, but the element's own JSON comes from toJson. Only
// the layer is replaced, so that the test decides which one the line is on.
QJsonObject lineJson(const QString& id, const QJsonObject& layer)
{
    const auto element = DocElementEx::create(id, LineGeometry::create(0, 0, 40, 30));
    QJsonObject o = element->toJson();
    o["layer"] = layer;
    return o;
}

// One record that the loader turns into two linked toolpaths, the V-carve and its pocket. The
// pocket_first value decides which of them comes first in the group.
QJsonObject vcarveJson(const QString& group, bool pocketFirst)
{
    return QJsonObject{{"name", "Carve"},
                       {"enabled", true},
                       {"toolpath_group", group},
                       {"pocket_enabled", true},
                       {"pocket_first", pocketFirst}};
}

// Two layers, a line and a circle, a group of three contours with a V-carve at index 2 in
// older form (no "link_uuid"), a second group.
Spec baseSpec(bool pocketFirst)
{
    // Items are stored in the order they are added here, and the tests rely on that order for
    // elements, groups and toolpaths.
    Spec s;
    s.item("{L1}", "layer", "One", layerJson("{L1}", "One"));
    s.item("{L2}", "layer", "Two", layerJson("{L2}", "Two"));
    s.item("{E1}", "element", "line", lineJson("{E1}", layerJson("{L1}", "One")));
    const auto circle = DocElementEx::create("{E2}", CircleGeometry::create(10, 10, 5));
    s.item("{E2}", "element", "circle", circle->toJson());
    s.item("{G1}", "toolpath_group", "",
           QJsonObject{{"name", "Main"}, {"uuid", "{G1}"}, {"enabled", true}, {"expanded", true}});
    s.item("{G2}", "toolpath_group", "",
           QJsonObject{{"name", "Other"}, {"uuid", "{G2}"}, {"enabled", true}, {"expanded", false}});
    s.item("{T1}", "toolpath", "contour", QJsonObject{{"name", "A"}, {"toolpath_group", "{G1}"}});
    s.item("{T2}", "toolpath", "contour", QJsonObject{{"name", "B"}, {"toolpath_group", "{G1}"}});
    s.item("{T3}", "toolpath", "vcarve_toolpath", vcarveJson("{G1}", pocketFirst));
    s.item("{T4}", "toolpath", "contour", QJsonObject{{"name", "D"}, {"toolpath_group", "{G1}"}});
    // This toolpath and the next are the two that loading drops: one names a group that is not in
    // the file, the other has an unknown kind in a group that is. Keep them last, because the
    // relief model test removes them by taking two items off the end.
    s.item("{T5}", "toolpath", "contour", QJsonObject{{"name", "Lost"}, {"toolpath_group", "{nowhere}"}});
    s.item("{T6}", "toolpath", "no_such_kind", QJsonObject{{"name", "Odd"}, {"toolpath_group", "{G2}"}});
    return s;
}

// Gives entries such as "contour:A", so that one comparison covers kind, name, order and count.
QStringList names(const ToolpathGroup::Ptr& group)
{
    QStringList out;
    for (const IToolpath::Ptr& t : group->toolpaths())
        out << QString::fromStdString(t->typeKey()) + ":" + t->name();
    return out;
}

} // namespace

TEST_CASE("files built by Python open with their edge cases")
{
    tsupport::TempDir dir;
    struct Case
    {
        const char* what;
        std::function<void(Spec&)> change;
        bool result;
        bool opened;
        QStringList messages;
    };
    const QString newer = QString::fromLatin1(kNewerVersionMessage);
    // The toolpath of a group that is not there and the one of a kind no reader knows.
    const QString dropped = "2 toolpaths could not be read; saving will leave them out";
    // The active layer and the width are required: without either the load is refused, with no
    // message. The notes flag, the version and the minimum build may be absent. The build limit
    // lies between 842 and 843: a file that asks for 843 still opens, but the message about a
    // newer version comes first in the list.
    const Case cases[] = {
        {"complete", [](Spec&) {}, true, true, {dropped}},
        {"no active layer", [](Spec& s) { s.params.remove("active_layer"); }, false, false, {}},
        {"no width", [](Spec& s) { s.params.remove("width"); }, false, false, {}},
        {"no show_notes", [](Spec& s) { s.params.remove("show_notes"); }, true, true, {dropped}},
        {"no version", [](Spec& s) { s.params.remove("version"); }, true, true, {dropped}},
        {"no minimum build", [](Spec& s) { s.params.remove("minimum_build_num"); }, true, true, {dropped}},
        {"build 842", [](Spec& s) { s.params["minimum_build_num"] = "842"; }, true, true, {dropped}},
        {"build 843", [](Spec& s) { s.params["minimum_build_num"] = "843"; }, true, true, {newer, dropped}},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        Spec spec = baseSpec(false);
        c.change(spec);
        const std::string path = spec.write(dir.file(std::string(c.what) + ".qvd"));

        doctests::DocFixture f;
        // The document starts with content of its own, so that a refused load can be seen to leave
        // it alone and a successful one to replace it.
        const auto before = doctests::square(0, 0);
        f.doc->addElement(before);
        f.doc->setFileName("/elsewhere.qvd");
        f.doc->markNeedsSave();
        // The list must be emptied by the load, also when the load fails and has nothing to say.
        QStringList messages{"stale"};
        // The third argument is false for opening, which replaces the design, and true for merging
        // into it.
        CHECK(QVD_LoadFile(f.doc.get(), QString::fromStdString(path), false, messages) == c.result);
        CHECK(messages == c.messages);
        if (!c.opened) {
            // Nothing changed.
            CHECK(f.doc->elements() == CADDoc::ElementList{before});
            CHECK(f.doc->fileName() == "/elsewhere.qvd");
            CHECK(f.doc->toolpathManager().toolpathCount() == 0);
            // The checks below are for an opened file and would index into lists that a refused
            // load leaves short.
            continue;
        }
        CHECK(f.doc->fileName() == QString::fromStdString(path));
        // Saving would lose the two toolpaths, so the design asks to be saved.
        CHECK(f.doc->needsSave());
        CHECK(f.doc->jobSetup().width == 300);
        CHECK(f.doc->jobSetup().height == 200.5);
        CHECK(f.doc->jobSetup().material == "MDF");
        // The spec has no entry for a tab width, so this is the value a file without one ends up
        // with.
        CHECK(f.doc->jobSetup().tabWidth == 12.7);
        // The file names its second layer as active, so taking the first one would show here.
        CHECK(f.doc->activeLayerId() == "{L2}");
        CHECK(f.doc->notes() == "Read me");
        // The spec holds "0", which hides the notes. With the entry removed they are shown.
        CHECK(f.doc->showNotes() == !spec.params.contains("show_notes"));
        // The line is read through the reader registry; the square is gone.
        REQUIRE(f.doc->elements().size() == 2);
        CHECK(f.doc->elements()[0]->id() == "{E1}");
        CHECK(std::string(f.doc->elements()[0]->geometry()->typeName()) == "line");
        CHECK(f.doc->elements()[0]->layer().uuid == "{L1}");
        ToolpathManager& m = f.doc->toolpathManager();
        // A REQUIRE, because the groups are indexed next.
        REQUIRE(m.groupCount() == 2);
        // The older V-carve key makes an advanced V-carve, whose pocket follows it.
        CHECK(names(m.groupAt(0)) == QStringList{"contour:A", "contour:B", "advanced_vcarve_toolpath:Carve",
                                                 "advanced_vcarve_toolpath:Carve", "contour:D"});
        // The group itself is kept although its one toolpath was of an unknown kind.
        CHECK(m.groupAt(1)->count() == 0);
    }
}

TEST_CASE("many elements of every kind come back in the file's order, broken records skipped")
{
    // Enough records that the parsing is spread over several threads, text among them.
    const std::vector<ElementGeometryPtr> shapes = design::everyShapeKind();
    Spec spec = baseSpec(false);
    spec.items = QJsonArray();
    QStringList expected;
    QVector<QJsonObject> geometries;
    // Slots 7, 19 and 31 of every 50 records are broken. That is 36 of the 600, so 564 elements
    // must arrive.
    for (int i = 0; i < 600; ++i) {
        const QString id = QStringLiteral("{many-%1}").arg(i);
        // The index needs at least six shapes in the list.
        const ElementGeometryPtr& shape = shapes[i % 6];
        const QJsonObject json = DocElementEx::create(id, shape)->toJson();
        switch (i % 50) {
        case 7: // not JSON
            spec.rawItem(id, "element", shape->typeName(), "J1", "{\"id\": ");
            continue;
        case 19: // no id
            // The id is in the item's uuid column but not in its JSON. The record is dropped, so
            // the column does not stand in for it.
            spec.item(id, "element", shape->typeName(), QJsonObject{{"geometryType", shape->typeName()}});
            continue;
        case 31: // a kind no reader knows
            // The JSON is sound here and only the name column is unknown, which is enough to drop
            // the record.
            spec.item(id, "element", "spiral", json);
            continue;
        default:
            spec.item(id, "element", shape->typeName(), json);
            expected << id;
            // Sent through the reader once and written again, so the comparison is with what
            // reading gives and not with the shape the test started from.
            geometries << geometryFromJson(json)->toJson();
        }
    }
    tsupport::TempDir dir;
    const std::string path = spec.write(dir.file("many.qvd"));
    doctests::DocFixture f;
    QStringList messages;
    REQUIRE(QVD_LoadFile(f.doc.get(), QString::fromStdString(path), false, messages));
    QStringList ids;
    for (const auto& e : f.doc->elements())
        ids << e->id();
    // Comparing the whole list catches lost, extra and reordered elements at once. It also has to
    // hold before the loop pairs elements and outlines by position.
    REQUIRE(ids == expected);
    // Each outline is the one this thread's reader makes of the same record.
    for (int i = 0; i < expected.size(); ++i) {
        CAPTURE(i);
        CHECK(f.doc->elements()[i]->geometry()->toJson() == geometries[i]);
    }
}

TEST_CASE(
    "an older V-carve's pocket goes before it when it is cut first, and a shared group uuid gets a copy each")
{
    tsupport::TempDir dir;
    Spec spec = baseSpec(true);
    // The uuid column is unique in the table, so the row gets {G1b}, while the JSON inside repeats
    // {G1}. Toolpaths refer to the JSON uuid, so both groups claim the same ones.
    spec.item("{G1b}", "toolpath_group", "",
              QJsonObject{{"name", "Twin"}, {"uuid", "{G1}"}, {"enabled", true}, {"expanded", true}});
    const std::string path = spec.write(dir.file("first.qvd"));
    doctests::DocFixture f;
    QStringList messages;
    REQUIRE(QVD_LoadFile(f.doc.get(), QString::fromStdString(path), false, messages));
    ToolpathManager& m = f.doc->toolpathManager();
    REQUIRE(m.groupCount() == 3);
    // Group 1 is {G2}; the two that share a uuid are first and last. Each must hold A, B, pocket,
    // V-carve and D.
    for (int g : {0, 2}) {
        CAPTURE(g);
        // Holds the group while the plain pointers taken from it below are in use.
        const ToolpathGroup::Ptr group = m.groupAt(g);
        REQUIRE(group->count() == 5);
        auto* pocket = dynamic_cast<AdvancedVCarveToolpath*>(group->toolpathAt(2));
        auto* vcarve = dynamic_cast<AdvancedVCarveToolpath*>(group->toolpathAt(3));
        REQUIRE(pocket);
        REQUIRE(vcarve);
        CHECK(pocket->linkType() == AdvancedVCarveToolpath::PocketMember);
        CHECK(vcarve->linkType() == AdvancedVCarveToolpath::VCarveMember);
        // The link must stay inside the group: the copy's V-carve points to the copy's pocket and
        // not to the one in the other group.
        CHECK(vcarve->getLinked() == pocket);
    }
}

TEST_CASE("a relief model item other than model_2, or one that does not read, leaves the model empty")
{
    tsupport::TempDir dir;
    struct Case
    {
        const char* version;
        const char* text;
        // Whether the design counts as saved after opening. A model of another version is passed
        // over without a message and leaves it saved; a model_2 that cannot be read is reported
        // and leaves it unsaved.
        bool saved;
        QStringList messages;
    };
    const Case cases[] = {
        {"model_1", "x\x01\x02", true, {}},
        {"model_2", "not a model block", false, {"the 3D model could not be read; saving will leave it out"}},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.version));
        Spec spec = baseSpec(false);
        // Without the two toolpaths that are never read, which would be named too.
        spec.items.removeLast();
        spec.items.removeLast();
        spec.rawItem("MODEL", "model", "", c.version, QString::fromLatin1(c.text));
        const std::string path = spec.write(dir.file(std::string(c.version) + ".qvd"));
        doctests::DocFixture f;
        QStringList messages;
        REQUIRE(QVD_LoadFile(f.doc.get(), QString::fromStdString(path), false, messages));
        CHECK(messages == c.messages);
        CHECK(f.doc->artDoc()->componentCount() == 0);
        CHECK(f.doc->needsSave() == !c.saved);
    }
}

TEST_CASE("records that cannot be read are left out and named in one message, and the design stays unsaved")
{
    tsupport::TempDir dir;
    // Two layers, six elements, one group with two toolpaths, a background, notes and a relief.
    design::Design source;
    const std::string seed = dir.file("seed.qvd");
    QString saveMessage;
    // The seed is written once by the application's own writer. Each case then damages its own
    // copy.
    REQUIRE(
        DocWriters::saveDocumentQuietly(source.doc.get(), QString::fromStdString(seed), true, saveMessage));

    struct Case
    {
        const char* what;
        // A JSON list of operations that design::damage applies to the copy. One case can combine
        // several.
        const char* changes;
        QString message;
        int elements;
        int toolpaths;
        bool model;
    };
    const QString oneElement = "1 element could not be read; saving will leave it out";
    // The counts are what is left of the seed's 6 elements and 2 toolpaths. Stored sizes are tried
    // on several sides: 1073741825 is 2^30 + 1, just past 1 GiB, and others are negative or not
    // numbers. A damaged group takes its toolpaths with it, so they are counted in the group's
    // phrase and 0 remain. With several kinds lost there is still one sentence, which ends in
    // "them" instead of "it".
    const Case cases[] = {
        {"sound", "[]", QString(), 6, 2, true},
        {"element data", R"([{"op": "flip", "type": "element"}])", oneElement, 5, 2, true},
        {"element size 2^40", R"([{"op": "size", "type": "element", "size": 1099511627776}])", oneElement, 5,
         2, true},
        {"element size past 1 GiB", R"([{"op": "size", "type": "element", "size": 1073741825}])", oneElement,
         5, 2, true},
        {"element size negative", R"([{"op": "size", "type": "element", "size": -5}])", oneElement, 5, 2,
         true},
        {"element size text", R"([{"op": "size", "type": "element", "size": "text"}])", oneElement, 5, 2,
         true},
        {"element size half", R"([{"op": "size", "type": "element", "size": "half"}])", oneElement, 5, 2,
         true},
        {"element nested too deep", R"([{"op": "nested", "type": "element"}])", oneElement, 5, 2, true},
        {"layer", R"([{"op": "flip", "type": "layer"}])",
         "1 layer could not be read; saving will leave it out", 6, 2, true},
        {"toolpath", R"([{"op": "flip", "type": "toolpath", "index": 1}])",
         "1 toolpath could not be read; saving will leave it out", 6, 1, true},
        {"group", R"([{"op": "flip", "type": "toolpath_group"}])",
         "1 group with 2 toolpaths could not be read; saving will leave them out", 6, 0, true},
        {"model", R"([{"op": "flip", "uuid": "MODEL"}])",
         "the 3D model could not be read; saving will leave it out", 6, 2, false},
        {"background bomb", R"([{"op": "filebomb", "name": "background.png", "bytes": 33554432}])",
         "the background picture could not be read; saving will leave it out", 6, 2, true},
        {"notes bomb", R"([{"op": "filebomb", "name": "notes.txt", "bytes": 100000000}])",
         "the notes could not be read; saving will leave them out", 6, 2, true},
        {"several", R"([{"op": "flip", "type": "element", "index": 1}, {"op": "flip", "type": "element"},
            {"op": "flip", "type": "toolpath_group"}, {"op": "flip", "uuid": "MODEL"}])",
         "2 elements, 1 group with 2 toolpaths and the 3D model could not be read; saving will leave them "
         "out",
         4, 0, false},
        // Then no record tells which group its toolpaths were in.
        {"items without their size column", R"([{"op": "nosize"}])",
         "2 layers, 6 elements, 1 group, 2 toolpaths and the 3D model could not be read; saving will leave "
         "them out",
         0, 0, false},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        const std::string path = dir.file(std::string(c.what) + ".qvd");
        // A new copy for each case, so that the damage does not add up.
        tsupport::WriteBytes(path, tsupport::ReadBytes(seed));
        design::damage(path, QString::fromLatin1(c.changes));

        doctests::DocFixture f;
        QStringList messages;
        // Each of these files still opens. Loss of single records is reported but does not refuse
        // the file.
        REQUIRE(QVD_LoadFile(f.doc.get(), QString::fromStdString(path), false, messages));
        CHECK(messages == (c.message.isEmpty() ? QStringList() : QStringList{c.message}));
        // Unsaved exactly when something was left out, so the sound file must not ask to be saved.
        CHECK(f.doc->needsSave() == !c.message.isEmpty());
        CHECK(f.doc->fileName() == QString::fromStdString(path));
        CHECK(f.doc->elements().size() == c.elements);
        CHECK(f.doc->toolpathManager().toolpathCount() == c.toolpaths);
        CHECK((f.doc->artDoc()->componentCount() > 0) == c.model);

        // Merging the same file names what it could not bring.
        doctests::DocFixture into;
        QStringList merged;
        REQUIRE(QVD_LoadFile(into.doc.get(), QString::fromStdString(path), true, merged));
        // A merge brings in layers, elements and toolpaths only, so a lost model, background or
        // notes is no loss to it and gives no message. The layer case is found by its name,
        // because Case has no count of layers.
        const bool recordsLost = c.elements < 6 || c.toolpaths < 2 || QString(c.what) == "layer";
        CHECK(merged.size() == (recordsLost ? 1 : 0));
    }
}

namespace {

// The whole test design (relief included) saved in dir under name; its path.
std::string savedDesign(const tsupport::TempDir& dir, const char* name)
{
    design::Design source;
    const std::string path = dir.file(name);
    QString message;
    REQUIRE(DocWriters::saveDocumentQuietly(source.doc.get(), QString::fromStdString(path), true, message));
    return path;
}

} // namespace

TEST_CASE("opening a design with a relief builds the relief's display mesh once, and shows it")
{
    tsupport::TempDir dir;
    const std::string path = savedDesign(dir, "relief.qvd");

    doctests::DocFixture f;
    int meshes = 0;
    tri_vec_ptr shown;
    // Gone before the counts are: the document's own teardown empties the model again.
    QObject listener;
    // Connected before the load, since the mesh is sent while the file is being opened.
    QObject::connect(f.doc->artDoc().get(), &qvArtDoc::renderDataComplete, &listener, [&](tri_vec_ptr mesh) {
        // Emptying the model sends an empty mesh without building one.
        if (mesh && !mesh->empty())
            ++meshes;
        // Keeps the last mesh sent, empty or not. An empty one sent after the real one would
        // therefore fail the check at the end.
        shown = mesh;
    });
    QStringList messages;
    REQUIRE(QVD_LoadFile(f.doc.get(), QString::fromStdString(path), false, messages));
    CHECK(f.doc->artDoc()->componentCount() == 1);
    // Two would mean that the costly mesh was built again during the same load.
    CHECK(meshes == 1);
    REQUIRE(shown);
    CHECK_FALSE(shown->empty());
}

TEST_CASE("merging a file into a window's design is one undo step, with new ids, and one undo removes it")
{
    tsupport::TempDir dir;
    const std::string path = savedDesign(dir, "parts.qvd");

    doctests::DocFixture f;
    const auto mine = doctests::square(0, 0);
    f.doc->addElement(mine);
    f.doc->setNotes(qMakePair(QStringLiteral("mine"), false));
    f.doc->setFileName("/mine.qvd");
    // A copy, so the comparison after the merge is with the values from before it.
    const JobSetup job = f.doc->jobSetup();
    // Qt gives an image a new cache key when its content changes, so an equal key shows that the
    // picture was left alone without comparing pixels.
    const qint64 picture = f.doc->backgroundSettings().image.cacheKey();
    // Taken after the element and the notes are set, so that the difference is due to the merge
    // alone.
    const int undoBefore = f.doc->undoStack().undoList().size();
    QStringList messages;
    REQUIRE(QVD_LoadFile(f.doc.get(), QString::fromStdString(path), true, messages));
    CHECK(f.doc->undoStack().undoList().size() == undoBefore + 1);
    // The design's own square and the six elements of the file.
    CHECK(f.doc->elements().size() == 7);
    // Ids in the saved design start with "{element-". None may survive, or merging the same file
    // twice would give two elements with one id.
    for (const auto& e : f.doc->elements())
        CHECK_FALSE(e->id().startsWith("{element-"));
    CHECK(f.doc->toolpathManager().toolpathCount() == 2);
    // Only layers, elements and toolpaths come in.
    CHECK(f.doc->notes() == "mine");
    CHECK(f.doc->fileName() == "/mine.qvd");
    CHECK(f.doc->jobSetup().width == job.width);
    // The file does hold a relief, but a merge leaves it out.
    CHECK(f.doc->artDoc()->componentCount() == 0);
    CHECK(f.doc->backgroundSettings().image.cacheKey() == picture);

    // One undo has to take back the layers, elements and toolpaths together, leaving just the
    // square that was there before.
    f.doc->undo();
    CHECK(f.doc->elements() == CADDoc::ElementList{mine});
    CHECK(f.doc->toolpathManager().toolpathCount() == 0);
}

namespace {

// Writes COUNT copies of the seed document, each with one record (item, parameter or archive
// file) replaced by a damaged form: cut short, bytes overwritten, JSON of the wrong shapes,
// random bytes, or a stored size that does not fit its data.
const char* const kPythonMutateItems = R"(
import sys, sqlite3, shutil, random, zlib
seed, folder, count, rng_seed = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
rng = random.Random(rng_seed)
odd = [b'{"id": 5, "elements": [1, {"uuid": []}], "points": "x", "cp1": [[1e308, -1e308]],'
       b' "point_type": [9, 9], "smooth": [1], "radius": -1, "sides": 100000000, "text": 7}',
       b'{"id": "{x}", "geometryType": "path", "points": [[0, 0]], "cp1": [[0, 0]], "cp2": [[0, 0]],'
       b' "point_type": [3], "smooth": [0], "tabs": [{"u": 1e300, "index": -7}]}',
       b'[]', b'null', b'{"toolpath_group": 3, "elements": {"a": 1}, "version": "x"}', b'']
for n in range(count):
    path = '%s/item-%d.qvd' % (folder, n)
    shutil.copyfile(seed, path)
    db = sqlite3.connect(path)
    where = rng.randrange(3)
    if where == 0:
        uuid, data, sz = rng.choice(list(db.execute("SELECT uuid, data, sz FROM items")))
        raw = data if len(data) == sz else zlib.decompress(data)
        kind = rng.randrange(5)
        if kind == 0:
            raw = raw[:rng.randrange(len(raw) + 1)]
        elif kind == 1:
            raw = bytearray(raw)
            for _ in range(rng.randrange(1, 12)):
                raw[rng.randrange(len(raw))] = rng.randrange(256)
            raw = bytes(raw)
        elif kind == 2:
            raw = rng.choice(odd)
        elif kind == 3:
            raw = bytes(rng.randrange(256) for _ in range(rng.randrange(300)))
        size = len(raw)
        if kind == 4:
            size = rng.choice([0, 1, sz + 1, 1 << 30, -5])
        db.execute("UPDATE items SET data=?, sz=? WHERE uuid=?", (raw, size, uuid))
    elif where == 1:
        key = rng.choice([k for (k,) in db.execute("SELECT key FROM params")])
        if rng.randrange(2):
            db.execute("DELETE FROM params WHERE key=?", (key,))
        else:
            db.execute("UPDATE params SET value=? WHERE key=?",
                       (rng.choice(['', 'nan', '-1e999', '1e999', 'x', '99999999999999999999']), key))
    else:
        name = rng.choice(['background.png', 'notes.txt', 'all.svg'])
        raw = bytes(rng.randrange(256) for _ in range(rng.randrange(64)))
        db.execute("UPDATE sqlar SET data=?, sz=? WHERE name=?", (raw, rng.choice([len(raw), 1 << 20]), name))
    db.commit()
    db.close()
)";

} // namespace

TEST_CASE("files mutated page by page and item by item load or fail, never crash" *
          doctest::test_suite("slow"))
{
    design::Design d(false);
    d.doc->addElement(DocElementEx::create("{line}", LineGeometry::create(1, 2, 3, 4)));
    tsupport::TempDir dir;
    const std::string path = dir.file("seed.qvd");
    QString message;
    REQUIRE(DocWriters::saveDocumentQuietly(d.doc.get(), QString::fromStdString(path), true, message));
    const std::string seed = tsupport::ReadBytes(path);
    // The page arithmetic below takes 4096 bytes as the page size. A size that is not a multiple
    // would leave a tail that is never changed.
    REQUIRE(seed.size() % 4096 == 0);

    // Each opened file rebuilds the design's relief grid, which takes a while under the
    // sanitizers: QUARVEL_MUTATED_FILES asks for more (5000 for the full family).
    const int kEach = std::max(1, qEnvironmentVariableIntValue("QUARVEL_MUTATED_FILES") / 2) > 1
                          ? qEnvironmentVariableIntValue("QUARVEL_MUTATED_FILES") / 2
                          : tsupport::TestRounds(100, 10);
    // The seed for the Python script is drawn from this generator as well, so one seed settles
    // both families.
    std::mt19937_64 rng = tsupport::MakeRng();
    const auto r = tsupport::RunPython(
        kPythonMutateItems, {path, dir.path(), std::to_string(kEach), std::to_string(rng() % 1000000)});
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);

    // One document takes all the files in turn, so each load also has to cope with what the one
    // before it left behind.
    doctests::DocFixture reader;
    const std::string target = dir.file("page.qvd");
    int opened = 0;
    // Even rounds damage pages, odd rounds take the next file from Python: round 7 reads item-3.
    for (int round = 0; round < 2 * kEach; ++round) {
        CAPTURE(round);
        std::string file;
        if (round % 2 == 0) {
            // Page level: bytes of one page (the header page too) overwritten, sometimes cut.
            std::string bytes = seed;
            const std::size_t pages = bytes.size() / 4096;
            const std::size_t page = std::uniform_int_distribution<std::size_t>(0, pages - 1)(rng);
            const int flips = std::uniform_int_distribution<int>(1, 16)(rng);
            for (int i = 0; i < flips; ++i) {
                // Stays inside the file, because the page is below pages and the offset below
                // 4096.
                const std::size_t at = page * 4096 + std::uniform_int_distribution<std::size_t>(0, 4095)(rng);
                bytes[at] = static_cast<char>(rng());
            }
            // About one file in eight is also cut short, at a length from nothing to the whole
            // file.
            if (rng() % 8 == 0)
                bytes.resize(std::uniform_int_distribution<std::size_t>(0, bytes.size())(rng));
            tsupport::WriteBytes(target, bytes);
            file = target;
        } else {
            file = dir.file("item-" + std::to_string(round / 2) + ".qvd");
        }
        QStringList messages;
        // Both results are accepted. What this test looks for is a load that does not return.
        if (QVD_LoadFile(reader.doc.get(), QString::fromStdString(file), false, messages))
            ++opened;
    }
    MESSAGE("opened " << opened << " of " << 2 * kEach);
    // If every file were refused, the code behind the first checks would not have been reached and
    // the test would show little.
    CHECK(opened > 0);
}

TEST_CASE("a design whose file holds no layers opens with the default layer, active, and its elements")
{
    tsupport::TempDir dir;
    Spec spec;
    // The entry has to be there, since a file without it is refused. It names a layer that does
    // not exist, so the loader must choose another.
    spec.params["active_layer"] = "{gone}";
    const auto circle = DocElementEx::create("{E2}", CircleGeometry::create(10, 10, 5));
    spec.item("{E2}", "element", "circle", circle->toJson());
    const std::string path = spec.write(dir.file("nolayers.qvd"));

    doctests::DocFixture f;
    QStringList messages;
    REQUIRE(QVD_LoadFile(f.doc.get(), QString::fromStdString(path), false, messages));
    const std::vector<Layer> layers = f.doc->layers();
    // Exactly one layer: the uuid in the params must not lead to a second one.
    REQUIRE(layers.size() == 1);
    // The active layer has to be one that is in the list, not the uuid from the file.
    CHECK(f.doc->activeLayer().uuid == layers[0].uuid);
    CHECK(f.doc->elements().size() == 1);
}
