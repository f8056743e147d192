/*
 * Inserts a made-up saved design into an open one and checks that layers, elements, groups and
 * toolpaths arrive under fresh identifiers and that undo and redo are exact. makeSource builds the
 * design to insert, InsertFixture holds the open one, and insert turns the two into a step that
 * changes the document only once it is pushed. Making the step renews the source's toolpath groups
 * in place, so every insertion needs its own Source. The tests then use those same group objects
 * to look at the inserted toolpaths. The last test dumps the document as JSON and leaves the
 * comparison to a Python script.
 */
#include "actions/InsertDocument.h"

#include "../document/docfixture.h"
#include "../toolpaths/mark_toolpath.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

using doctests::DocFixture;
using fixture::MarkToolpath;

namespace {

using ElementPtr = std::shared_ptr<DocElementEx>;

// What the loader hands over for one read of a saved design: every call makes new objects under
// the same identifiers, as reading the same file twice does.
struct Source
{
    std::vector<Layer> layers;
    QString activeLayerId = "{top}";
    QVector<ElementPtr> elements;       // e1 on the default layer, e2 e3 grouped on Top, e4 hidden
    QVector<ToolpathGroup::Ptr> groups; // G1 [t1: e1 e2], G2 [t2: layer Top, t3: e3 e4]
};

// An empty identifier marks the default layer, which is why the tests pass QString() for it and
// compare uuid with empty.
Layer layerOf(const QString& id, const QString& name, bool visible = true)
{
    Layer l(id);
    l.name = name;
    l.visible = visible;
    return l;
}

ElementPtr elementOf(const QString& id, const Layer& layer, const QStringList& groups = {})
{
    // cloneWithId gives the circle a known identifier. The geometry is the same for every source
    // element, so the tests tell them apart by identifier or list position.
    ElementPtr e = createCircleElement(0, 0, 3)->cloneWithId(id);
    e->setLayer(layer);
    e->setGroups(groups);
    return e;
}

Source makeSource(CADDoc* doc)
{
    Source s;
    const Layer def = layerOf(QString(), "DEFAULT"), top = layerOf("{top}", "Top"),
                hidden = layerOf("{hidden}", "Hidden", false);
    s.layers = {def, top, hidden};
    s.elements = {elementOf("{e1}", def), elementOf("{e2}", top, {"{grp}"}),
                  elementOf("{e3}", top, {"{grp}"}), elementOf("{e4}", hidden)};
    // The toolpaths and groups are created for doc but not added to its manager; they reach it
    // only when the insertion step runs.
    auto t1 = MarkToolpath::create(doc, "{t1}");
    t1->setElementIds({"{e1}", "{e2}"});
    auto t2 = MarkToolpath::create(doc, "{t2}");
    // t2 names no elements and selects the Top layer as a whole, so inserting it has to translate
    // a layer identifier instead of element identifiers.
    t2->setSelection({{}, {"{top}"}});
    auto t3 = MarkToolpath::create(doc, "{t3}");
    // e4 is on the hidden layer, so t3 also covers a link to an element that is inserted but not
    // selected.
    t3->setElementIds({"{e3}", "{e4}"});
    auto g1 = ToolpathGroup::create(doc);
    g1->setUuid("{g1}");
    g1->setName("G1");
    g1->addToolpath(t1);
    auto g2 = ToolpathGroup::create(doc);
    g2->setUuid("{g2}");
    g2->setName("G2");
    g2->addToolpath(t2);
    g2->addToolpath(t3);
    s.groups = {g1, g2};
    return s;
}

// The open design: the default layer and "Cut", one selected element on Cut used by a toolpath.
struct InsertFixture : DocFixture
{
    InsertFixture()
    {
        // Empties the document from the base fixture first, so that the layers, the element and
        // the group below are all it holds.
        doc->clear();
        def = layerOf(QString(), "DEFAULT");
        cut = layerOf(newUuidString(), "Cut");
        doc->setLayers({def, cut});
        doc->setActiveLayer(cut.uuid);
        own = createCircleElement(50, 50, 5);
        own->setLayer(cut);
        doc->addElement(own);
        doc->setSelectedElements({own});
        ownPath = MarkToolpath::create(doc.get());
        ownPath->setElementIds({own->id()});
        mine = ToolpathGroup::create(doc.get());
        mine->setName("Mine");
        mine->addToolpath(ownPath);
        doc->toolpathManager().addGroup(mine);
    }
    // Only makes the step; the caller pushes it. The source is passed as const, yet its groups are
    // shared pointers, so the groups and toolpaths behind them are still changed.
    UndoActionPtr insert(const Source& s)
    {
        return DocActions::addToDocument(doc.get(), s.layers, s.activeLayerId, s.elements, s.groups);
    }
    QStringList layerNames() const
    {
        QStringList out;
        for (const Layer& l : doc->layers())
            out.append(l.name);
        return out;
    }
    QStringList groupNames() const
    {
        QStringList out;
        for (const ToolpathGroup::Ptr& g : doc->toolpathManager().groups())
            out.append(g->name());
        return out;
    }
    // The inserted copy of a source element: the one placed where the source element was.
    ElementPtr copyAt(int index, int insertion = 0) const
    {
        // Index 0 is the element of the open design, and each insertion appends four. For example,
        // element 2 of insertion 1 is at 1 + 1 * 4 + 2 = 7.
        return doc->elements()[1 + insertion * 4 + index];
    }

    // Layers, elements and toolpaths as the file would hold them, for the outside check.
    QJsonObject dump() const
    {
        QJsonArray elements, groups;
        for (const ElementPtr& e : doc->elements())
            elements.append(e->toJson());
        for (const ToolpathGroup::Ptr& g : doc->toolpathManager().groups()) {
            QJsonArray paths;
            for (const IToolpath::Ptr& t : g->at()) {
                // Despite its name, layerNames holds layer identifiers: makeSource puts "{top}"
                // there, and the script looks the entries up among the layer uuids.
                const ToolpathSelection sel = t->selection();
                paths.append(QJsonObject{{"uuid", t->uuid()},
                                         {"elements", QJsonArray::fromStringList(sel.elementIds)},
                                         {"layers", QJsonArray::fromStringList(sel.layerNames)}});
            }
            groups.append(QJsonObject{{"uuid", g->uuid()}, {"toolpaths", paths}});
        }
        return QJsonObject{{"layers", layersToJson(doc->layers())},
                           {"active", doc->activeLayerId()},
                           {"elements", elements},
                           {"groups", groups}};
    }

    Layer def, cut;
    ElementPtr own;
    std::shared_ptr<MarkToolpath> ownPath;
    ToolpathGroup::Ptr mine;
};

} // namespace

TEST_CASE("inserting a design: fresh identifiers, merged layers, selection and toolpaths")
{
    InsertFixture f;
    CADDoc* d = f.doc.get();
    const Source s = makeSource(d);
    const UndoActionPtr step = f.insert(s);
    REQUIRE(step);
    CHECK(step->name == "Insert QVD");
    CHECK_FALSE(step->alreadyExecuted());
    CHECK(d->elements().size() == 1); // nothing happens before the push
    // The groups are renewed in place when the step is made; the elements are copied.
    CHECK(s.groups[0]->uuid() != "{g1}");
    CHECK(s.elements[0]->id() == "{e1}");

    // Set before the push so that the later check can show the insertion invalidates the inserted
    // toolpaths and leaves this one alone.
    f.ownPath->valid = true;
    d->pushUndo(step);
    // Three layers are inserted but the list grows from two to four, because the source's default
    // layer merges with the one already there.
    CHECK(f.layerNames() == QStringList{"DEFAULT", "Cut", "Top", "Hidden"});
    const Layer top = d->layers()[2];
    CHECK(top.uuid != "{top}");
    CHECK(d->activeLayerId() == top.uuid); // the inserted design's active layer

    REQUIRE(d->elements().size() == 5);
    const ElementPtr e1 = f.copyAt(0), e2 = f.copyAt(1), e3 = f.copyAt(2), e4 = f.copyAt(3);
    CHECK(e1->layer().uuid.isEmpty()); // merged with our default layer
    CHECK(e2->layer() == top);
    CHECK(e4->layer().name == "Hidden");
    // The source identifiers have four characters, as in "{e1}", so a length of 38 rules out that
    // one was kept.
    for (const ElementPtr& e : {e1, e2, e3, e4})
        CHECK(e->id().size() == 38);
    // A group holds together again, under an identifier nothing else carries.
    REQUIRE(e2->groups().size() == 1);
    CHECK(e2->groups() == e3->groups());
    CHECK(e2->groups()[0] != "{grp}");
    CHECK(f.own->groups().isEmpty());
    // The inserted elements on visible layers replace the selection.
    CHECK(d->selectedElements() == CADDoc::ElementList{e1, e2, e3});

    CHECK(f.groupNames() == QStringList{"Mine", "G1", "G2"});
    // The source still holds the group objects that are now in the document, so the inserted
    // toolpaths can be reached through it.
    const auto t1 = std::static_pointer_cast<MarkToolpath>(s.groups[0]->at()[0]);
    const auto t2 = std::static_pointer_cast<MarkToolpath>(s.groups[1]->at()[0]);
    const auto t3 = std::static_pointer_cast<MarkToolpath>(s.groups[1]->at()[1]);
    CHECK(t1->elementIds() == QStringList{e1->id(), e2->id()});
    CHECK(t3->elementIds() == QStringList{e3->id(), e4->id()});
    CHECK(t2->selectedLayers() == QStringList{top.uuid}); // a toolpath machining a layer keeps it
    for (const auto& t : {t1, t2, t3})
        CHECK_FALSE(t->valid);
    CHECK(f.ownPath->valid);

    // Undo has to put back the active layer and the selection too, as the push replaced both.
    d->undo();
    CHECK(f.layerNames() == QStringList{"DEFAULT", "Cut"});
    CHECK(d->activeLayerId() == f.cut.uuid);
    CHECK(d->elements() == CADDoc::ElementList{f.own});
    CHECK(d->selectedElements() == CADDoc::ElementList{f.own});
    CHECK(f.groupNames() == QStringList{"Mine"});
    // The toolpaths kept their vectors while they were out.
    CHECK(t1->elementIds() == QStringList{e1->id(), e2->id()});

    // Marks t1 valid while it is out of the document, so that the last check proves the redo
    // invalidates it again.
    t1->valid = true;
    d->redo();
    // The redo must bring back the same element objects and layer identifiers. Making new ones
    // would break the toolpaths' links, which still name the old ones.
    CHECK(d->elements() == CADDoc::ElementList{f.own, e1, e2, e3, e4});
    CHECK(d->layers()[2] == top);
    CHECK(e2->layer() == top);
    CHECK(e1->layer().uuid.isEmpty());
    CHECK(f.groupNames() == QStringList{"Mine", "G1", "G2"});
    CHECK(t1->elementIds() == QStringList{e1->id(), e2->id()});
    CHECK_FALSE(t1->valid);
}

TEST_CASE("inserting a design: where the active layer and the default layer's elements go")
{
    struct Case
    {
        const char* name;
        bool ownDefault;        // the open design has a default layer
        const char* active;     // the inserted design's active layer
        const char* wantActive; // name of the active layer afterwards
        const char* e1Layer;    // name of the layer of the inserted default layer's element
    };
    // With a default layer present, e1 joins it whichever layer becomes active. Without one, none
    // is created and e1 goes to the layer active afterwards: Top if the source's active layer is
    // Top, or Cut, which stays active, if the source names its default. An active identifier that
    // matches no source layer, such as "{gone}", ends up on the default layer.
    const Case cases[] = {
        {"active Top, with our default", true, "{top}", "Top", "DEFAULT"},
        {"active default, with our default", true, "", "DEFAULT", "DEFAULT"},
        {"active Top, without our default", false, "{top}", "Top", "Top"},
        {"active default, without our default", false, "", "Cut", "Cut"},
        {"active names nothing", true, "{gone}", "DEFAULT", "DEFAULT"},
    };
    InsertFixture f;
    CADDoc* d = f.doc.get();
    for (const Case& c : cases) {
        CAPTURE(c.name);
        d->clear();
        d->setLayers(c.ownDefault ? std::vector<Layer>{f.def, f.cut} : std::vector<Layer>{f.cut});
        // Cut is made active before each insertion, so a result of Cut means the active layer was
        // left as it was.
        d->setActiveLayer(f.cut.uuid);
        // A new source for each pass, since the previous insertion gave the old one's groups other
        // identifiers.
        Source s = makeSource(d);
        s.activeLayerId = c.active;
        d->pushUndo(f.insert(s));
        CHECK(d->layer(d->activeLayerId()).name == c.wantActive);
        // The clear removed the fixture's own element, so the four inserted ones start at index 0
        // and the first is e1.
        REQUIRE(d->elements().size() == 4);
        CHECK(d->elements()[0]->layer().name == c.e1Layer);
    }

    SUBCASE("an empty design gets the default layer")
    {
        d->clear();
        Source s = makeSource(d);
        // Only the layer list is cut down; the elements still carry their old layers. The checks
        // here look at the resulting layers and the active one, not at the elements.
        s.layers = {layerOf(QString(), "DEFAULT")};
        s.activeLayerId.clear();
        d->pushUndo(f.insert(s));
        CHECK(f.layerNames() == QStringList{"DEFAULT"});
        CHECK(d->activeLayerId().isEmpty());
    }
}

TEST_CASE("inserting a design: undo skips a group that has left the manager")
{
    InsertFixture f;
    CADDoc* d = f.doc.get();
    const Source s = makeSource(d);
    d->pushUndo(f.insert(s));
    // Takes G1 out behind the step's back. The undo must still remove G2 and the elements, and the
    // redo puts both groups back in their original order.
    d->toolpathManager().removeGroup(s.groups[0]);
    d->undo();
    CHECK(f.groupNames() == QStringList{"Mine"});
    CHECK(d->elements() == CADDoc::ElementList{f.own});
    d->redo();
    CHECK(f.groupNames() == QStringList{"Mine", "G1", "G2"});
}

TEST_CASE("inserting the same design twice keeps every identifier apart")
{
    InsertFixture f;
    CADDoc* d = f.doc.get();
    // The script unpacks exactly five dumps by position, so the order and number of the appends
    // below matter.
    QJsonArray dumps{f.dump()};
    d->pushUndo(f.insert(makeSource(d)));
    dumps.append(f.dump());
    // makeSource repeats the same identifiers, so this second insertion would collide with the
    // first if anything were carried over or derived from the source's names.
    d->pushUndo(f.insert(makeSource(d)));
    dumps.append(f.dump());
    // Layers are not merged by name: the second insertion adds another Top and another Hidden, and
    // only the default layer is shared.
    CHECK(f.layerNames() == QStringList{"DEFAULT", "Cut", "Top", "Hidden", "Top", "Hidden"});
    d->undo();
    d->undo();
    dumps.append(f.dump());
    d->redo();
    d->redo();
    // This dump must equal the third one, which holds only if the identifiers are fixed in the
    // step and not made anew on each redo.
    dumps.append(f.dump());

    // before, after one, after two, undone twice, redone twice.
    const char* script = R"(
import json, sys
before, one, two, undone, redone = json.load(sys.stdin)
source = {"{top}", "{hidden}", "{e1}", "{e2}", "{e3}", "{e4}", "{grp}", "{g1}", "{g2}", "{t1}", "{t2}", "{t3}"}

def ids(d):
    layers = [l["uuid"] for l in d["layers"]]
    elements = [e["id"] for e in d["elements"]]
    egroups = {g for e in d["elements"] for g in e["group_id"]}
    groups = [g["uuid"] for g in d["groups"]]
    paths = [t["uuid"] for g in d["groups"] for t in g["toolpaths"]]
    for name, lst in (("layer", layers), ("element", elements), ("group", groups), ("toolpath", paths)):
        assert len(lst) == len(set(lst)), name + " identifiers repeat"
    every = [set(layers), set(elements), egroups, set(groups), set(paths)]
    for i in range(len(every)):
        for j in range(i + 1, len(every)):
            assert not (every[i] & every[j]), "kinds share identifiers"
    return set().union(*every)

def check(d):
    layers = {l["uuid"] for l in d["layers"]}
    elements = {e["id"] for e in d["elements"]}
    for e in d["elements"]:
        assert e["layer"]["uuid"] in layers, "element on no layer"
    for g in d["groups"]:
        for t in g["toolpaths"]:
            assert set(t["elements"]) <= elements, "toolpath names a missing element"
            assert set(t["layers"]) <= layers, "toolpath names a missing layer"
    return ids(d)

b, o, w = check(before), check(one), check(two)
first, second = o - b, w - o
assert not (source & w), "a source identifier was kept"
# Each insertion: Top, Hidden, four elements, one element group, two groups, three toolpaths.
assert len(first) == len(second) == 12 and w == b | first | second, (len(first), len(second))
for g in two["groups"]:
    if g["uuid"] in second:
        for t in g["toolpaths"]:
            assert set(t["elements"]) <= second and set(t["layers"]) <= second, "second refers to first"
assert undone == before, "undo did not restore the design"
assert redone == two, "redo did not bring back the same identifiers"
print("ok")
)";
    // The dumps go to the script on standard input. The open design has 5 identifiers: two layers,
    // counting the default's empty one, one element, one group and one toolpath. Each insertion
    // adds 12, so the totals are 5, 17 and 29.
    const auto r =
        tsupport::RunPython(script, {}, QJsonDocument(dumps).toJson(QJsonDocument::Compact).toStdString());
    // A failed assert in the script ends it with a nonzero exit code and a message on standard
    // error, which is shown here with the failed check.
    INFO(r.err);
    CHECK(r.exitCode == 0);
    // The script prints ok as its last act, so this output confirms that it ran through every
    // assert.
    CHECK(r.out == "ok\n");
}
