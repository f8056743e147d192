/*
 * Checks how toolpaths of each kind are made, stored, read back, turned into G-code and timed.
 * Toolpaths come either from the manager's add operations or from ToolpathGroup::fromJson, and an
 * added toolpath takes over whatever the document has selected at that moment, so tests set the
 * selection before adding. The slow tests calculate one shared Design, stream its toolpaths
 * through a post or a time-estimating sink, and run the posted text in the RS274 interpreter. The
 * interpreter's canonical calls are then parsed back into feed minutes and rapid length, to be
 * held against the estimate.
 */
#include "base/uuidmap.h"
#include "hole_fixture.h"
#include "managed_document.h"
#include "posts/PostBrennick.h"
#include "posts/PostJavaScript.h"
#include "relief3d_fixture.h"
#include "rs274_fixture.h"
#include "toolpaths/CalcTimeOutput.h"
#include "toolpaths/kinds/AdvancedVCarveToolpath.h"
#include "toolpaths/kinds/ContourToolpath.h"
#include "toolpaths/kinds/FacingToolpath.h"
#include "toolpaths/kinds/PocketToolpath.h"

#include "SignalRecorder.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <sstream>
#include <string>

#include <doctest/doctest.h>

using fixture::ManagedDocument;

namespace {

// Builds a stored toolpath the way the group reader expects it. Element ids are wrapped one per
// object, so {"a", "b"} becomes [{"uuid": "a"}, {"uuid": "b"}], and the name repeats the uuid
// unless a test overwrites it.
QJsonObject item(const QString& type, const QString& uuid, const QStringList& elements = {})
{
    QJsonArray list;
    for (const QString& id : elements)
        list.append(QJsonObject{{"uuid", id}});
    return QJsonObject{{"type", type}, {"uuid", uuid}, {"name", uuid}, {"enabled", true}, {"elements", list}};
}

// Lists the type keys in group order, so one comparison covers the kinds, their number and their
// sequence.
QStringList typeKeys(const ToolpathGroup& group)
{
    QStringList out;
    for (const IToolpath::Ptr& t : group.toolpaths())
        out.append(QString::fromStdString(t->typeKey()));
    return out;
}

} // namespace

TEST_CASE("toolpaths by kind: every stored type makes its kind, in the group being read")
{
    struct Case
    {
        const char* type;
        const char* made; // type key of the kind made; null: skipped
    };
    // Type matching is exact. The older-looking "vcarve_toolpath" still makes the advanced kind,
    // while a capital letter, a trailing space or a "_toolpath" added to "engrave" makes nothing.
    const Case cases[] = {
        {"texture_toolpath", "texture_toolpath"},
        {"finish_3d_toolpath", "finish_3d_toolpath"},
        {"rough_3d_toolpath", "rough_3d_toolpath"},
        {"advanced_vcarve_toolpath", "advanced_vcarve_toolpath"},
        {"vcarve_toolpath", "advanced_vcarve_toolpath"},
        {"pocket_toolpath", "pocket_toolpath"},
        {"drilling_toolpath", "drilling_toolpath"},
        {"engrave", "engrave"},
        {"contour", "contour"},
        {"keyhole_toolpath", "keyhole_toolpath"},
        {"facing_toolpath", "facing_toolpath"},
        {"Contour", nullptr},
        {"pocket_toolpath ", nullptr},
        {"engrave_toolpath", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        CAPTURE(c.type);
        // A new document for each row keeps the counts below at 0 or 1, whatever the earlier rows
        // added.
        ManagedDocument doc;
        ToolpathGroup::Ptr group = doc.manager.createGroup("Read");
        REQUIRE(group->fromJson(
            QJsonObject{{"uuid", "g"}, {"TOOLPATH_OBJECTS", QJsonArray{item(c.type, "t1")}}}));
        // An unknown type is no read failure: fromJson has already returned true above, and the
        // element is just missing from both the group and the manager.
        if (!c.made) {
            CHECK(group->count() == 0);
            CHECK(doc.manager.toolpathCount() == 0);
            continue;
        }
        REQUIRE(group->count() == 1);
        CHECK(typeKeys(*group) == QStringList{c.made});
        CHECK(group->toolpathAt(0)->uuid() == "t1");
        // Pointer equality shows that the manager and the group share one object, not two
        // toolpaths with the same uuid.
        CHECK(doc.manager.findToolpath("t1").get() == group->toolpathAt(0));
    }
}

TEST_CASE("toolpaths by kind: the group reader")
{
    // doctest runs the body again from the top for each SUBCASE, so each one starts with its own
    // empty document and with "sel" selected. That id would turn up in any toolpath that kept the
    // selection of the add operation.
    ManagedDocument doc;
    doc.selected = QStringList{"sel"};

    SUBCASE("an object with only a name: disabled, expanded, a new uuid, no toolpaths")
    {
        ToolpathGroup::Ptr a = ToolpathGroup::create(&doc);
        ToolpathGroup::Ptr b = ToolpathGroup::create(&doc);
        // Collapsed beforehand so that the later isExpanded check proves the read applies its
        // default of true. It also happens before the recorder is attached, which keeps it out of
        // the recorded signals.
        a->setExpanded(false);
        const QString before = a->uuid();
        tsupport::SignalRecorder rec;
        rec.watch(a.get(), &ToolpathGroup::changed, "changed");
        REQUIRE(a->fromJson(QJsonObject{{"name", "Roughing"}}));
        // An empty uuid counts the same as a missing one: b gets its own generated uuid too.
        REQUIRE(b->fromJson(QJsonObject{{"name", "Roughing"}, {"uuid", ""}}));
        CHECK(a->name() == "Roughing");
        CHECK_FALSE(a->isEnabled());
        CHECK(a->isExpanded());
        CHECK(a->count() == 0);
        CHECK_FALSE(a->uuid().isEmpty());
        // Reading without a stored uuid replaces the one the group was created with; it does not
        // keep it.
        CHECK(a->uuid() != before);
        CHECK(a->uuid() != b->uuid());
        // One read, one announcement, although several fields were set.
        CHECK(rec.take() == QStringList{"changed"});
    }
    SUBCASE("stored flags and uuid are taken as they are")
    {
        ToolpathGroup::Ptr g = ToolpathGroup::create(&doc);
        // Starts from the opposite of the stored flag, so a reader that ignored "enabled" would
        // fail here.
        g->setEnabled(false);
        REQUIRE(g->fromJson(QJsonObject{{"uuid", "u1"}, {"enabled", true}, {"expanded", false}}));
        CHECK(g->uuid() == "u1");
        CHECK(g->name().isEmpty());
        CHECK(g->isEnabled());
        CHECK_FALSE(g->isExpanded());
    }
    SUBCASE("without a document nothing is read")
    {
        // Built directly, since the point is a null document. The read has to refuse before it
        // touches any field: name, uuid and toolpaths must all be as they were.
        ToolpathGroup g(nullptr);
        g.setName("kept");
        const QString uuid = g.uuid();
        CHECK_FALSE(g.fromJson(QJsonObject{
            {"name", "x"}, {"uuid", "y"}, {"TOOLPATH_OBJECTS", QJsonArray{item("contour", "c")}}}));
        CHECK(g.name() == "kept");
        CHECK(g.uuid() == uuid);
        CHECK(g.count() == 0);
    }
    SUBCASE("skipped elements leave the rest of the array read, in order")
    {
        ToolpathGroup::Ptr g = doc.manager.createGroup("G");
        tsupport::SignalRecorder rec;
        rec.watch(g.get(), &ToolpathGroup::changed, "changed");
        // Three of the six elements can be read: c1, p1 and v1. The others are a type in the wrong
        // case, an object with no type at all and a bare number; none of them may end the loop or
        // leave a gap in the order.
        const QJsonArray list{item("contour", "c1"),         item("Contour", "c2"),
                              QJsonObject{{"uuid", "none"}}, QJsonValue(7),
                              item("pocket_toolpath", "p1"), item("vcarve_toolpath", "v1")};
        REQUIRE(g->fromJson(QJsonObject{{"uuid", "g"}, {"enabled", true}, {"TOOLPATH_OBJECTS", list}}));
        CHECK(typeKeys(*g) == QStringList{"contour", "pocket_toolpath", "advanced_vcarve_toolpath"});
        // The type key alone does not prove which class was built for the stored
        // "vcarve_toolpath", hence the cast.
        CHECK(dynamic_cast<AdvancedVCarveToolpath*>(g->toolpathAt(2)) != nullptr);
        CHECK(doc.manager.toolpathCount() == 3);
        // The group's own announcement comes last, once every toolpath is in and read.
        CHECK(rec.take().last() == "changed");
    }
    SUBCASE("the stored selection, name and flag replace what the add operation gave")
    {
        ToolpathGroup::Ptr g = doc.manager.createGroup("G");
        QJsonObject stored = item("pocket_toolpath", "p1", {"a", "b"});
        stored.insert("name", "Pocket a+b");
        stored.insert("enabled", false);
        // Written by another group: the toolpath still lands in the group being read.
        stored.insert("toolpath_group", doc.manager.createGroup("Other")->uuid());
        // The add operation first gives the toolpath the document's selection, here "sel", and the
        // stored object then has to overwrite it. The checks fail if either step is left out or if
        // they run the other way round.
        REQUIRE(g->fromJson(
            QJsonObject{{"uuid", "g"}, {"enabled", true}, {"TOOLPATH_OBJECTS", QJsonArray{stored}}}));
        REQUIRE(g->count() == 1);
        IToolpath* t = g->toolpathAt(0);
        CHECK(t->elementIds() == QStringList{"a", "b"});
        CHECK(t->name() == "Pocket a+b");
        CHECK_FALSE(t->isEnabled());
        // "Other" was created after "G" and so sits at index 1. It stays empty even though the
        // stored object names its uuid.
        CHECK(doc.manager.groupAt(1)->count() == 0);
    }
    SUBCASE("a toolpath without a uuid gets a new one")
    {
        ToolpathGroup::Ptr g = doc.manager.createGroup("G");
        // Two empty uuids in one array must give two different new ones; otherwise looking up a
        // toolpath by uuid would be ambiguous.
        REQUIRE(g->fromJson(
            QJsonObject{{"TOOLPATH_OBJECTS", QJsonArray{item("contour", ""), item("contour", "")}}}));
        REQUIRE(g->count() == 2);
        CHECK_FALSE(g->toolpathAt(0)->uuid().isEmpty());
        CHECK(g->toolpathAt(0)->uuid() != g->toolpathAt(1)->uuid());
    }
    SUBCASE("toolpaths already in the group keep their enabled flag")
    {
        ToolpathGroup::Ptr g = doc.manager.createGroup("G");
        PocketToolpath* old = doc.manager.addPocketToolpath("old", g.get());
        REQUIRE(old);
        REQUIRE(old->isEnabled());
        REQUIRE(
            g->fromJson(QJsonObject{{"uuid", "g"}, {"TOOLPATH_OBJECTS", QJsonArray{item("contour", "c")}}}));
        // The JSON has no "enabled", so the group itself ends up disabled. That must not spread to
        // toolpaths that were there before the read, which also stay in the group: the old pocket
        // and the new contour make 2.
        CHECK_FALSE(g->isEnabled());
        CHECK(old->isEnabled());
        CHECK(g->count() == 2);
    }
    SUBCASE("a document without a manager reads the group and makes no toolpath")
    {
        fixture::TestDocument bare;
        ToolpathGroup g(&bare);
        // Toolpaths are made through the document's manager. Without one, the group's own fields
        // are still read and the call still succeeds, in contrast to a group with no document.
        REQUIRE(
            g.fromJson(QJsonObject{{"name", "n"}, {"TOOLPATH_OBJECTS", QJsonArray{item("contour", "c")}}}));
        CHECK(g.name() == "n");
        CHECK(g.count() == 0);
    }
}

TEST_CASE("toolpaths by kind: the add operations")
{
    ManagedDocument doc;
    doc.selected = QStringList{"e1", "e2"};

    SUBCASE("a pocket with no group in a document without groups makes \"Group 1\"")
    {
        // A null group asks the manager to choose. With no group to choose from, it creates one.
        PocketToolpath* t = doc.manager.addPocketToolpath("p", nullptr);
        REQUIRE(t);
        REQUIRE(doc.manager.groupCount() == 1);
        ToolpathGroup::Ptr g = doc.manager.groupAt(0);
        CHECK(g->name() == "Group 1");
        REQUIRE(g->count() == 1);
        CHECK(g->toolpathAt(0) == t);
        CHECK(t->uuid() == "p");
        CHECK(t->elementIds() == doc.selected);
        CHECK(doc.manager.isCountingDown());
    }
    SUBCASE("with no group the toolpath goes to the last one; with a group, to that one")
    {
        ToolpathGroup::Ptr first = doc.manager.createGroup("A");
        ToolpathGroup::Ptr last = doc.manager.createGroup("B");
        IToolpath* contour = doc.manager.addContourToolpath("c", nullptr);
        IToolpath* facing = doc.manager.addFacingToolpath("f", first.get());
        REQUIRE(last->count() == 1);
        REQUIRE(first->count() == 1);
        CHECK(last->toolpathAt(0) == contour);
        CHECK(first->toolpathAt(0) == facing);
        CHECK(doc.manager.groupCount() == 2);
    }
    SUBCASE("each operation makes its own kind")
    {
        // The raw pointer outlives the temporary returned by createGroup because the manager holds
        // the group as well.
        ToolpathGroup* g = doc.manager.createGroup("All").get();
        doc.manager.addContourToolpath("1", g);
        doc.manager.addPocketToolpath("2", g);
        doc.manager.addAdvancedVCarveToolpath("3", g);
        doc.manager.addDrillingToolpath("4", g);
        doc.manager.addKeyholeToolpath("5", g);
        doc.manager.addFacingToolpath("6", g);
        doc.manager.addEngraveToolpath("7", g);
        doc.manager.addRough3DToolpath("8", g);
        doc.manager.addFinish3DToolpath("9", g);
        doc.manager.addTextureToolpath("10", g);
        CHECK(typeKeys(*g) == QStringList{"contour", "pocket_toolpath", "advanced_vcarve_toolpath",
                                          "drilling_toolpath", "keyhole_toolpath", "facing_toolpath",
                                          "engrave", "rough_3d_toolpath", "finish_3d_toolpath",
                                          "texture_toolpath"});
        for (const IToolpath::Ptr& t : g->toolpaths())
            CHECK(t->elementIds() == doc.selected);
    }
    SUBCASE("an unknown type makes nothing and adds no group")
    {
        // Group creation must wait until the type is known to be valid, or a rejected type would
        // leave an empty "Group 1" behind.
        CHECK(doc.manager.addToolpathOfType("CONTOUR", "x", nullptr) == nullptr);
        CHECK(doc.manager.groupCount() == 0);
    }
}

TEST_CASE("toolpaths by kind: two groups of every kind written and read back give the same JSON")
{
    ManagedDocument doc;
    doc.addSquare("a", 0, 0, 10, "Cuts");
    doc.addSquare("b", 20, 0, 10, "Cuts");
    doc.addSquare("c", 40, 0, 10);
    ToolpathManager& m = doc.manager;
    ToolpathGroup* first = m.createGroup("Roughing").get();
    ToolpathGroup* second = m.createGroup("Finishing").get();
    // One group collapsed and one expanded, so a flag lost on the way shows up in the comparison.
    // The two selections, the numbered names, the disabled toolpath and the layer selection below
    // serve the same end.
    second->setExpanded(false);

    doc.selected = QStringList{"a"};
    m.addContourToolpath(newUuidString(), first);
    m.addPocketToolpath(newUuidString(), first);
    m.addAdvancedVCarveToolpath(newUuidString(), first);
    m.addDrillingToolpath(newUuidString(), first);
    m.addKeyholeToolpath(newUuidString(), first);
    doc.selected = QStringList{"b", "c"};
    m.addFacingToolpath(newUuidString(), second);
    m.addEngraveToolpath(newUuidString(), second);
    m.addRough3DToolpath(newUuidString(), second);
    m.addFinish3DToolpath(newUuidString(), second);
    m.addTextureToolpath(newUuidString(), second);
    REQUIRE(m.toolpathCount() == 10);
    int n = 0;
    for (const IToolpath::Ptr& t : m.allToolpaths())
        t->setName(QString("Toolpath %1").arg(++n));
    // Creation order and group order agree here, so index 1 is the pocket and index 7 the rough 3D
    // toolpath. The latter loses its element ids and selects by layer name instead, which covers
    // the second form of selection.
    m.toolpathAt(1)->setEnabled(false);
    m.toolpathAt(7)->setSelection(ToolpathSelection{{}, {"Cuts"}});

    // Writes the groups in manager order, so the array index equals the group index on both sides
    // of the comparison.
    const auto writeAll = [](ToolpathManager& manager) {
        QJsonArray groups;
        for (const ToolpathGroup::Ptr& g : manager.groups())
            groups.append(g->toJson(true));
        return QJsonDocument(groups).toJson();
    };
    const QByteArray written = writeAll(m);

    ManagedDocument fresh;
    // An id that exists in neither group. If reading kept the current selection instead of the
    // stored one, the written and reread JSON would differ.
    fresh.selected = QStringList{"elsewhere"};
    for (const QJsonValue& value : QJsonDocument::fromJson(written).array()) {
        ToolpathGroup::Ptr g = ToolpathGroup::create(&fresh);
        // The group joins the manager before it is read, so the toolpaths it makes are registered
        // in a group the manager already knows.
        fresh.manager.addGroup(g);
        REQUIRE(g->fromJson(value.toObject()));
    }
    // Guards the loop below, which indexes ten toolpaths on both sides.
    REQUIRE(fresh.manager.toolpathCount() == 10);
    for (int i = 0; i < 10; ++i) {
        CAPTURE(i);
        IToolpath* before = m.toolpathAt(i).get();
        IToolpath* after = fresh.manager.toolpathAt(i).get();
        CHECK(after->uuid() == before->uuid());
        CHECK(after->typeName() == before->typeName());
        CHECK(after->selection().elementIds == before->selection().elementIds);
        CHECK(after->selection().layerNames == before->selection().layerNames);
    }
    CHECK(fresh.manager.groupAt(1)->toolpathAt(0)->uuid() == second->toolpathAt(0)->uuid());

    // Compared by an outside reader: same values, key order aside.
    tsupport::TempDir dir;
    tsupport::WriteBytes(dir.file("a.json"), written.toStdString());
    tsupport::WriteBytes(dir.file("b.json"), writeAll(fresh.manager).toStdString());
    // Two empty arrays would also compare equal, so the script first asserts two groups with five
    // toolpaths in the first. A failed assert or a difference gives a nonzero exit code, and both
    // output streams go into the message. Python ignores key order in objects but not the order of
    // arrays, so toolpath order is still compared.
    const auto result =
        tsupport::RunPython("import json, sys\n"
                            "a, b = (json.load(open(p)) for p in sys.argv[1:3])\n"
                            "assert len(a) == 2 and len(a[0]['TOOLPATH_OBJECTS']) == 5, a\n"
                            "if a != b:\n"
                            "    print(json.dumps(a, sort_keys=True)); print(json.dumps(b, sort_keys=True))\n"
                            "    sys.exit(1)\n",
                            {dir.file("a.json"), dir.file("b.json")});
    CHECK_MESSAGE(result.exitCode == 0, (result.out + result.err));
}

namespace {

// A rectangle with a circular island, a letter-like outline with a counter, an open line and a
// hemisphere relief, with one toolpath of every kind in two groups.
struct Design
{
    // Each assignment to doc.selected governs the adds that follow it, up to the next assignment.
    // Moving an add across one changes the geometry that toolpath works on.
    Design()
    {
        doc.addSquare("rect", 0, 0, 60);
        holes::addCircle(doc, "island", 30, 30, 8);
        // A letter-like outline with its counter.
        doc.addSquare("letter", 70, 10, 20);
        doc.addSquare("counter", 76, 16, 8);
        holes::addPolyline(doc, "line", {{0, 70}, {40, 75}});
        relief3d::setRelief(doc, relief3d::hemisphere(0.5), 0.5, 25.0);
        ToolpathGroup* flat = m.createGroup("2D").get();
        ToolpathGroup* carved = m.createGroup("3D").get();

        doc.selected = QStringList{"rect", "island"};
        m.addContourToolpath(newUuidString(), flat);
        m.addPocketToolpath(newUuidString(), flat);
        m.addFacingToolpath(newUuidString(), flat);
        doc.selected = QStringList{"letter", "counter"};
        qvTool vbit;
        vbit.setDiameter(12.0);
        vbit.setAngle(45);
        vbit.setNumber(3);
        // This is the one toolpath given an explicit tool. Its number, 3, has to be among the 1 to
        // 199 written to the interpreter's tool table.
        m.addAdvancedVCarveToolpath(newUuidString(), flat)->setTool(vbit);
        doc.selected = QStringList{"island", "counter"};
        m.addDrillingToolpath(newUuidString(), flat);
        m.addKeyholeToolpath(newUuidString(), flat);
        doc.selected = QStringList{"line"};
        m.addEngraveToolpath(newUuidString(), flat);
        doc.selected = QStringList{"rect"};
        m.addRough3DToolpath(newUuidString(), carved);
        m.addFinish3DToolpath(newUuidString(), carved);
        m.addTextureToolpath(newUuidString(), carved);
    }
    ManagedDocument doc;
    // Refers into doc, so doc has to be declared first. A copied Design would still point at the
    // original's manager; use one in place or by reference.
    ToolpathManager& m = doc.manager;
    const ExpressionContextConstPtr context = relief3d::contextWithThickness(25.0);
};

// The time estimate's sink, noting whether the toolpath sent a rapid in the plane alone.
class TimeSink : public CCalcTimeOutput
{
public:
    // Notes the move and then passes it on, so the estimate still counts it. The flag is not
    // reset, which is why each toolpath gets its own sink.
    void RapidXY(const Point& target) override
    {
        planeRapids = true;
        CCalcTimeOutput::RapidXY(target);
    }
    bool planeRapids = false;
};

// Feed time (minutes) and rapid length of the interpreter's canonical calls, the first motion
// left out since it starts from wherever the machine stood.
struct CanonTimes
{
    double feedMinutes = 0.0;
    double rapidLength = 0.0;
    // Arcs are counted but add neither time nor length, so the totals are complete only while this
    // is 0. The caller checks that.
    int arcs = 0;
};

// Walks the interpreter's output line by line, keeping the current feed rate and position. Each
// straight move after the first adds its length to the rapids, or its length divided by the feed
// to the minutes: 500 units at a feed of 1000 add 0.5. Lines with other calls are passed over.
CanonTimes canonTimes(const std::string& calls)
{
    CanonTimes out;
    std::istringstream in(calls);
    // Modal: it holds until the next SET_FEED_RATE. One has to come before the first counted feed
    // move, because the length is divided by it.
    double feed = 0.0;
    // Set once a first motion has given a position to measure from.
    bool known = false;
    // Set at the second motion whether or not that one is left out, so no later move can be taken
    // for the initial crossing.
    bool crossed = false;
    bool firstRapid = false;
    Point at;
    for (std::string l; std::getline(in, l);) {
        // Searches the whole line, so whatever the interpreter prints before the call does not
        // matter. The parameter "at" is an offset and hides the outer position of the same name.
        const auto args = [&](const char* name, std::size_t& at) {
            at = l.find(name);
            return at != std::string::npos;
        };
        std::size_t pos;
        if (args("SET_FEED_RATE(", pos)) {
            // 14 is the length of "SET_FEED_RATE(", so the number starts right there; stod stops
            // at the closing bracket.
            feed = std::stod(l.substr(pos + 14));
            continue;
        }
        if (args("ARC_FEED(", pos)) {
            ++out.arcs;
            continue;
        }
        const bool rapid = args("STRAIGHT_TRAVERSE(", pos);
        // The second search runs only if the first found nothing, so pos always belongs to the
        // call that matched when the coordinates are read below.
        if (!rapid && !args("STRAIGHT_FEED(", pos))
            continue;
        Point p;
        char comma;
        // Reads the first three arguments, with the commas swallowed by the char; any further axes
        // are ignored.
        std::istringstream a(l.substr(l.find('(', pos) + 1));
        a >> p.x >> comma >> p.y >> comma >> p.z;
        // The posts lift from the unknown starting height first, then cross to the first point at
        // that height: the crossing starts from where the interpreter happened to begin, and the
        // estimate, which starts at the first point, does not count it.
        if (known && !crossed) {
            crossed = true;
            // Both motions must be rapids and Z must stay the same. With a first rapid to (0, 0,
            // 30) and a second to (10, 5, 30), the second only updates the position; a following
            // rapid down to (10, 5, 2) then counts as 28.
            if (firstRapid && rapid && p.z == at.z && (p.x != at.x || p.y != at.y)) {
                at = p;
                continue;
            }
        }
        if (!known)
            firstRapid = rapid;
        if (known) {
            const double length = std::sqrt((p.x - at.x) * (p.x - at.x) + (p.y - at.y) * (p.y - at.y) +
                                            (p.z - at.z) * (p.z - at.z));
            if (rapid)
                out.rapidLength += length;
            else
                out.feedMinutes += length / feed;
        }
        // Reached by the first motion too, which sets the position and adds nothing.
        at = p;
        known = true;
    }
    return out;
}

// Writes lines such as "T3 P3 D3 ;" and returns the path of the table, which lies inside the
// caller's directory.
std::string toolTable(const tsupport::TempDir& dir)
{
    // Every tool number a kind may choose by default.
    std::string table;
    for (int n = 1; n < 200; ++n)
        table += "T" + std::to_string(n) + " P" + std::to_string(n) + " D3 ;\n";
    tsupport::WriteBytes(dir.file("tools.tbl"), table);
    return dir.file("tools.tbl");
}

// Leaves the post configured and begun, ready for one toolpath; the caller still has to call
// Retract and Close before reading the text. The returned pointer is the argument itself, so
// nothing changes hands. A failed REQUIRE in here ends the calling test.
CPostJavaScript* openScriptPost(CPostJavaScript& post, double retract)
{
    REQUIRE(post.loadPost(L":/r/resources/posts/basic-gcode.post"));
    post.setOutputUnits(1);
    post.Reset();
    post.setInputUnits(1);
    post.SetRetractHeight(retract);
    REQUIRE(post.Begin());
    return &post;
}

} // namespace

TEST_CASE("toolpaths by kind: every kind over one design, through both posts, runs in rs274" *
          doctest::test_suite("slow"))
{
    Design d;
    ManagedDocument& doc = d.doc;
    ToolpathManager& m = d.m;
    const ExpressionContextConstPtr context = d.context;
    // CHECK rather than REQUIRE, so one kind that fails to calculate does not hide the results of
    // the others.
    for (const IToolpath::Ptr& t : m.allToolpaths()) {
        CAPTURE(t->typeName());
        CHECK_MESSAGE(t->calculate(ToolpathTile(), context, true), t->errorMessage());
        CHECK_MESSAGE(t->errorCode() == 0, t->errorMessage());
    }

    // As the document's G-code writer streams them: groups in order, one retract at the end.
    const auto stream = [&](COutput& post) {
        REQUIRE(post.Begin());
        for (const IToolpath::Ptr& t : m.allToolpaths()) {
            CAPTURE(t->typeName());
            CHECK(t->output(Point(), &post, std::make_shared<vx::progress>(), false, doc.retractHeight()));
        }
        post.Retract();
    };
    CPostBrennick builtIn;
    builtIn.setOutputMetric(1);
    builtIn.Reset();
    builtIn.setInputUnits(1);
    builtIn.SetRetractHeight(doc.retractHeight());
    stream(builtIn);
    REQUIRE(builtIn.Close());
    CPostJavaScript script;
    REQUIRE(script.loadPost(L":/r/resources/posts/basic-gcode.post"));
    script.setOutputUnits(1);
    script.Reset();
    script.setInputUnits(1);
    script.SetRetractHeight(doc.retractHeight());
    stream(script);
    REQUIRE_MESSAGE(script.Close(), script.GetErrorText());

    // Pointers to the posts' own texts, so both posts must stay alive through the loop.
    for (const std::string* text : {&builtIn.GetOutputText(), &script.GetOutputText()}) {
        // Every tool number a kind may choose by default.
        tsupport::TempDir dir;
        std::string table;
        for (int n = 1; n < 200; ++n)
            table += "T" + std::to_string(n) + " P" + std::to_string(n) + " D3 ;\n";
        tsupport::WriteBytes(dir.file("tools.tbl"), table);
        tsupport::WriteBytes(dir.file("job.ngc"), *text);
        const tsupport::ProcessResult run =
            tsupport::RunRs274({"-t", dir.file("tools.tbl"), "-g", dir.file("job.ngc")});
        const std::string report = run.out + run.err;
        // Shows the last 1500 characters of the report. The min keeps the unsigned subtraction
        // from wrapping: a report of 400 characters starts at 400 - 400 = 0.
        CHECK_MESSAGE(run.exitCode == 0,
                      report.substr(report.size() - std::min<std::size_t>(report.size(), 1500)));
        // A nearly empty program would also exit with 0; the count of feed moves shows that real
        // cutting was interpreted.
        CHECK(rs274::feeds(run.out).size() > 100);
    }
}

TEST_CASE("toolpaths by kind: each kind's time estimate agrees with the interpreter's moves" *
          doctest::test_suite("slow"))
{
    Design d;
    const double retract = d.doc.retractHeight();
    // Each toolpath goes through a sink, a post and an interpreter run of its own, so a mismatch
    // points to one kind and no time carries over.
    for (const IToolpath::Ptr& t : d.m.allToolpaths()) {
        CAPTURE(t->typeName());
        REQUIRE(t->calculate(ToolpathTile(), d.context, true));
        REQUIRE(t->errorCode() == 0);
        // As the document's G-code writer gives its post the retract height.
        TimeSink sink;
        sink.SetRetractHeight(retract);
        REQUIRE(t->output(Point(), &sink, std::make_shared<vx::progress>(), true, retract));

        CPostJavaScript post;
        openScriptPost(post, retract);
        // Same arguments as for the sink above, so the estimate and the G-code describe the same
        // moves.
        REQUIRE(t->output(Point(), &post, std::make_shared<vx::progress>(), true, retract));
        post.Retract();
        REQUIRE_MESSAGE(post.Close(), post.GetErrorText());
        tsupport::TempDir dir;
        tsupport::WriteBytes(dir.file("job.ngc"), post.GetOutputText());
        const tsupport::ProcessResult run =
            tsupport::RunRs274({"-t", toolTable(dir), "-g", dir.file("job.ngc")});
        REQUIRE(run.exitCode == 0);

        const CanonTimes canon = canonTimes(run.out);
        CHECK(canon.arcs == 0);
        // Without this, a toolpath that cut nothing would pass the comparison below as 0 against
        // 0.
        REQUIRE(canon.feedMinutes > 0.0);
        CHECK_MESSAGE(canon.feedMinutes == doctest::Approx(sink.feedTime()).epsilon(0.001),
                      "feed " << canon.feedMinutes << " against " << sink.feedTime());
        // The toolpath's stored time and the sink's estimate must be practically identical, so the
        // tolerance is far tighter than the 0.001 used against the interpreter.
        CHECK(t->machiningTime() == doctest::Approx(sink.estimate()).epsilon(1e-9));
        // A rapid in the plane alone leaves Z where it is in the G-code, while the estimate
        // counts the change of Z.
        const double whole = canon.feedMinutes + canon.rapidLength / CCalcTimeOutput::kRapidSpeed;
        if (!sink.planeRapids)
            CHECK(whole == doctest::Approx(t->machiningTime()).epsilon(0.001));
    }
}

TEST_CASE("toolpaths by kind: a disabled toolpath writes nothing and keeps a pending cancel")
{
    Design d;
    for (const IToolpath::Ptr& t : d.m.allToolpaths()) {
        CAPTURE(t->typeName());
        t->setEnabled(false);
        TimeSink sink;
        auto cancelled = std::make_shared<vx::progress>();
        // Killed before output is called, as if the user had cancelled earlier. A disabled
        // toolpath must not clear that state on its way out, or the cancel would be lost to the
        // toolpaths after it.
        cancelled->Kill();
        t->output(Point(), &sink, cancelled, false, d.doc.retractHeight());
        CHECK(cancelled->IsKilled());
        CHECK(sink.moveCount() == 0);
    }
}
