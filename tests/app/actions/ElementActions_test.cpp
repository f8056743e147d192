/*
 * Runs the element actions against a small document and compares its element list, its selection
 * and the toolpaths t1 and t2 after the push, the undo and the redo. An action here returns a step
 * that takes effect when pushUndo runs it; duplicateSelected is the exception, as it records its
 * own step and returns a success value. The expected lists are order-sensitive, because elements
 * and toolpath links are put back by appending. Where a test reuses one document for several
 * passes or blocks, the later expectations depend on the earlier ones having been undone.
 */
#include "actions/ElementActions.h"

#include "actionfixture.h"

#include "cad2d/CircleGeometry.h"

using namespace actiontests;
using DocActions::ElementList;
using doctests::layerNamed;

// Both passes share one document, so the second starts from what the first left: t2 holds keep, b,
// a instead of the original keep, a, b.
TEST_CASE("delete and undo relink each element only to its own toolpaths")
{
    ToolpathDoc f;
    auto a = f.add(0, 0), b = f.add(20, 0), c = f.add(40, 0), keep = f.add(60, 0);
    // a in both toolpaths, b only in t2, c in none; keep stays and sits first in both lists.
    f.t1->addElement(keep);
    // keep is never deleted, so it shows that the links of an untouched element survive and hold
    // their place at the front.
    f.t2->addElement(keep);
    f.t1->addElement(a);
    f.t2->addElement(a);
    f.t2->addElement(b);

    struct Case
    {
        const char* name;
        bool single;
    };
    for (const Case& k : {Case{"deleteElement", true}, Case{"deleteElements", false}}) {
        CAPTURE(std::string(k.name));
        // The list order matters as well as its contents, since undo appends the elements and
        // their links in this order.
        const auto removed = k.single ? ElementList{a} : ElementList{a, b, c};
        auto step = k.single ? DocActions::deleteElement(a, f.doc.get())
                             : DocActions::deleteElements(removed, f.doc.get());
        REQUIRE(step);
        CHECK(step->name == "Delete");
        f.doc->pushUndo(step);
        for (const auto& e : removed)
            CHECK_FALSE(f.doc->elements().contains(e));
        CHECK(f.t1->elementIds() == QStringList{keep->id()});
        // Only the absence of a is checked for t2, because b is still linked there in the single
        // pass.
        CHECK_FALSE(f.t2->elementIds().contains(a->id()));

        // The counters are read after the delete, so the later increase can only come from the
        // undo.
        const int inv1 = f.t1->invalidations, inv2 = f.t2->invalidations;
        f.doc->undo();
        // Back at the end of the element list, as the same objects.
        CHECK(f.doc->elements().mid(f.doc->elements().size() - removed.size()) == removed);
        CHECK(f.t1->elementIds() == QStringList{keep->id(), a->id()});
        // In the single pass b never left t2, so a is appended behind it: keep, b becomes keep, b,
        // a. In the other pass both were removed and come back in the order of the removed list,
        // giving keep, a, b.
        if (k.single)
            CHECK(f.t2->elementIds() == QStringList{keep->id(), b->id(), a->id()});
        else
            CHECK(f.t2->elementIds() == QStringList{keep->id(), a->id(), b->id()});
        CHECK(f.t1->invalidations > inv1);
        CHECK(f.t2->invalidations > inv2);
        // The extra redo and undo show that the step can be replayed, and the closing undo leaves
        // every element in place for the next pass.
        f.doc->redo();
        CHECK_FALSE(f.doc->elements().contains(a));
        f.doc->undo();
    }
}

// The document is built anew for both values of keepLayers. a and b are added while Top is active
// and duplicated while Cut is active, so the layer of a copy tells whether it came from the source
// or from the document.
TEST_CASE("duplicateSelected copies a group apart from its sources")
{
    for (bool keepLayers : {false, true}) {
        CAPTURE(keepLayers);
        ToolpathDoc f;
        const Layer top = layerNamed("Top"), cut = layerNamed("Cut");
        f.doc->setLayers({Layer(QString()), top, cut});
        f.doc->setActiveLayer(top.uuid);
        auto a = f.add(0, 0), b = f.add(20, 0);
        f.doc->setActiveLayer(cut.uuid);
        a->setGroups({"G"});
        // b carries an inner group besides the shared one, so the test can tell whether the
        // nesting order and the sharing both survive the copying.
        b->setGroups({"inner", "G"});
        // Only b is linked, so a copy of a turning up in t1 would show as an extra entry.
        f.t1->addElement(b);
        f.doc->setSelectedElements({a, b});
        // Clears the unsaved state left by the setup, so that needsSave below reports the
        // duplication alone.
        f.doc->markSaved();

        CHECK(DocActions::duplicateSelected(f.doc.get(), 5, keepLayers));
        CHECK(f.doc->needsSave());
        const auto all = f.doc->elements();
        REQUIRE(all.size() == 4);
        // Copies are appended in source order: with a and b at 0 and 1, their copies are at 2 and
        // 3.
        const auto ca = all[2], cb = all[3];
        CHECK(f.doc->selectedElements() == ElementList{ca, cb});
        const QRectF ra = boundsOf(a), rca = boundsOf(ca);
        CHECK(rca.left() == doctest::Approx(ra.left() + 5));
        CHECK(rca.top() == doctest::Approx(ra.top() + 5));
        // A new pair of groups of their own, inner and outer shared as among the sources.
        REQUIRE(cb->groups().size() == 2);
        // The groups of b are inner then G, so index 1 of its copy is the renamed G. The copy of a
        // must carry that same new identifier and nothing else.
        CHECK(ca->groups() == QStringList{cb->groups()[1]});
        CHECK_FALSE(cb->groups().contains("G"));
        CHECK_FALSE(cb->groups().contains("inner"));
        CHECK(ca->layer().uuid == (keepLayers ? top.uuid : cut.uuid));
        CHECK(f.t1->elementIds() == QStringList{b->id(), cb->id()});
        CHECK(f.doc->lastUndoTag() == nullptr);

        // No step was pushed by the test, so this undo reverts the one that duplicateSelected
        // recorded itself.
        f.doc->undo();
        CHECK(f.doc->elements() == ElementList{a, b});
        CHECK(f.doc->selectedElements() == ElementList{a, b});
        CHECK(f.t1->elementIds() == QStringList{b->id()});
    }
}

// An empty selection is not treated as a failure: the call returns true, the document becomes
// undoable and unsaved, and the element count stays at 1.
TEST_CASE("duplicateSelected with nothing selected still records a step")
{
    ToolpathDoc f;
    f.add(0, 0);
    f.doc->markSaved();
    CHECK(DocActions::duplicateSelected(f.doc.get(), 5, false));
    CHECK(f.doc->canUndo());
    CHECK(f.doc->needsSave());
    CHECK(f.doc->elements().size() == 1);
}

TEST_CASE("adding elements changes the selection as asked")
{
    ToolpathDoc f;
    auto a = f.add(0, 0), b = f.add(20, 0);
    // These two are not in the document yet. The blocks below add and undo the same objects again
    // and again.
    auto n1 = doctests::square(40, 0), n2 = doctests::square(60, 0);

    // One document through all the forms: each block leaves only a and b in it.
    {
        INFO("ExtendSelection follows the selection of each redo");
        f.doc->setSelectedElements({a});
        auto step = DocActions::addElements(f.doc.get(), {n1, n2}, DocActions::ExtendSelection);
        CHECK(step->name == "Add Elements");
        f.doc->pushUndo(step);
        CHECK(f.doc->selectedElements() == ElementList{a, n1, n2});
        f.doc->undo();
        CHECK(f.doc->selectedElements() == ElementList{a});
        // Changing the selection between undo and redo shows that the step does not keep the
        // selection of its first run. The redo extends b instead of a, and the undo after it
        // returns to b.
        f.doc->setSelectedElements({b});
        f.doc->redo();
        CHECK(f.doc->selectedElements() == ElementList{b, n1, n2});
        f.doc->undo();
        CHECK(f.doc->selectedElements() == ElementList{b});
        CHECK(f.doc->elements() == ElementList{a, b});
    }
    {
        INFO("SelectAdded");
        f.doc->setSelectedElements({a});
        f.doc->pushUndo(DocActions::addElements(f.doc.get(), {n1}, DocActions::SelectAdded));
        CHECK(f.doc->selectedElements() == ElementList{n1});
        f.doc->undo();
        CHECK(f.doc->selectedElements() == ElementList{a});
    }
    {
        INFO("KeepSelection leaves the selection, but removed elements leave it");
        f.doc->setSelectedElements({a});
        f.doc->pushUndo(DocActions::addElements(f.doc.get(), {n1}, DocActions::KeepSelection));
        CHECK(f.doc->selectedElements() == ElementList{a});
        // n1 is selected by hand after the push. The undo takes it out of the document and so out
        // of the selection, while a stays selected although the step itself leaves the selection
        // alone.
        f.doc->setSelectedElements({a, n1});
        f.doc->undo();
        CHECK(f.doc->selectedElements() == ElementList{a});
    }
    {
        INFO("an empty list is still a step; selecting it clears the selection");
        f.doc->setSelectedElements({a});
        auto step = DocActions::addElements(f.doc.get(), {}, DocActions::SelectAdded);
        REQUIRE(step);
        f.doc->pushUndo(step);
        CHECK(f.doc->selectedElements().isEmpty());
        // Selects a again, because the first empty step has already cleared the selection and the
        // second could otherwise pass without doing anything.
        f.doc->setSelectedElements({a});
        // This overload takes the links and a flag for selecting the added elements, and no
        // document.
        auto linked = DocActions::addElements(ElementList{}, DocActions::ToolpathLinks{}, true);
        REQUIRE(linked);
        f.doc->pushUndo(linked);
        CHECK(f.doc->selectedElements().isEmpty());
    }
    {
        INFO("addGeometries makes one new element per geometry, in order");
        const std::vector<ElementGeometryPtr> gs{CircleGeometry::create(0, 0, 1),
                                                 CircleGeometry::create(5, 0, 1)};
        f.doc->pushUndo(DocActions::addGeometries(f.doc.get(), gs, DocActions::SelectAdded));
        const auto all = f.doc->elements();
        REQUIRE(all.size() == 4);
        // The inner parentheses are needed: doctest cannot take apart an expression with && at its
        // top level.
        CHECK((all[2]->geometry() == gs[0] && all[3]->geometry() == gs[1]));
        CHECK(all[2]->id() != all[3]->id());
        CHECK(f.doc->selectedElements() == all.mid(2));
    }
}

// The layer is looked up when the step runs, not when it is made. The step is created under Top,
// pushed under Cut and redone under Top, and the element follows each time.
TEST_CASE("adding one element takes the layer active when the redo runs")
{
    ToolpathDoc f;
    const Layer top = layerNamed("Top"), cut = layerNamed("Cut");
    f.doc->setLayers({Layer(QString()), top, cut});
    f.doc->setActiveLayer(top.uuid);
    auto step = DocActions::addGeometryToCurrentLayer(CircleGeometry::create(0, 0, 1), f.doc.get());
    CHECK(step->name == "Add Element");
    f.doc->setActiveLayer(cut.uuid);
    f.doc->pushUndo(step);
    REQUIRE(f.doc->elements().size() == 1);
    const auto e = f.doc->elements()[0];
    CHECK(e->layer().uuid == cut.uuid);
    f.doc->undo();
    CHECK(f.doc->elements().isEmpty());
    f.doc->setActiveLayer(top.uuid);
    f.doc->redo();
    // The redo brings back the same element object and changes its layer, where a new element
    // would break later steps that refer to it.
    CHECK(f.doc->elements() == ElementList{e});
    CHECK(e->layer().uuid == top.uuid);
}

// Entry i of the link list names the toolpaths that element i joins. Here entry 0 sends n1 to both
// t1 and t2, and the final false leaves the selection empty.
TEST_CASE("adding with toolpath links, and undoing it")
{
    ToolpathDoc f;
    auto n1 = doctests::square(0, 0), n2 = doctests::square(20, 0);
    // The link list is shorter than the element list: n2 joins nothing.
    auto step = DocActions::addElements({n1, n2}, {{f.t1, f.t2}}, false);
    CHECK(step->name == "Add Elements with Toolpaths");
    f.doc->pushUndo(step);
    CHECK(f.t1->elementIds() == QStringList{n1->id()});
    CHECK(f.t2->elementIds() == QStringList{n1->id()});
    CHECK(f.doc->selectedElements().isEmpty());
    f.doc->undo();
    CHECK(f.t1->elementIds().isEmpty());
    CHECK(f.t2->elementIds().isEmpty());
    CHECK(f.doc->elements().isEmpty());
    f.doc->redo();
    CHECK(f.t1->elementIds() == QStringList{n1->id()});
}

TEST_CASE("duplicateWithToolpaths")
{
    ToolpathDoc f;
    const Layer top = layerNamed("Top"), cut = layerNamed("Cut");
    f.doc->setLayers({Layer(QString()), top, cut});
    // The sources are created on Top and copied with Cut active, which makes a kept layer differ
    // from the current one.
    f.doc->setActiveLayer(top.uuid);
    auto a = f.add(0, 0), b = f.add(20, 0);
    f.doc->setActiveLayer(cut.uuid);
    a->setGroups({"G"});
    b->setGroups({"G"});
    f.t1->addElement(a);
    f.t2->addElement(b);
    const auto shift = [](ElementGeometryPtr g) { return g->translated(100, 0); };

    struct Case
    {
        bool keepLayers, keepLinks, keepGroups;
    };
    // The flags are switched together, all off and then all on. Each pass ends with an undo, so
    // the next finds only a and b and their own links.
    for (const Case& k : {Case{false, false, false}, Case{true, true, true}}) {
        CAPTURE(k.keepLayers);
        ElementList copies;
        auto step = DocActions::duplicateWithToolpaths(f.doc.get(), {a, b}, k.keepLayers, k.keepLinks,
                                                       k.keepGroups, copies, shift);
        REQUIRE(step);
        CHECK(step->name == "Add Elements with Toolpaths");
        // The output list is filled when the step is made, before the push, so a caller can
        // already use the copies.
        REQUIRE(copies.size() == 2);
        f.doc->pushUndo(step);
        CHECK(f.doc->selectedElements() == copies);
        CHECK(boundsOf(copies[0]).left() == doctest::Approx(boundsOf(a).left() + 100));
        CHECK(copies[0]->layer().uuid == (k.keepLayers ? top.uuid : cut.uuid));
        if (k.keepLinks) {
            CHECK(f.t1->elementIds() == QStringList{a->id(), copies[0]->id()});
            CHECK(f.t2->elementIds() == QStringList{b->id(), copies[1]->id()});
        } else {
            CHECK(f.t1->elementIds() == QStringList{a->id()});
            CHECK(f.t2->elementIds() == QStringList{b->id()});
        }
        if (k.keepGroups) {
            REQUIRE(copies[0]->groups().size() == 1);
            // The copies must share one group as a and b do, but under a new name; keeping G would
            // join them to their sources.
            CHECK(copies[0]->groups() == copies[1]->groups());
            CHECK(copies[0]->groups()[0] != "G");
        } else {
            CHECK(copies[0]->groups().isEmpty());
        }
        f.doc->undo();
        CHECK(f.doc->elements() == ElementList{a, b});
        CHECK(f.t1->elementIds() == QStringList{a->id()});
    }

    {
        INFO("an empty list is no step and leaves the output alone");
        ElementList out{a};
        CHECK_FALSE(DocActions::duplicateWithToolpaths(f.doc.get(), {}, false, true, true, out, shift));
        CHECK(out == ElementList{a});
    }
    {
        INFO("a list that held elements already: only the copies are added and linked");
        auto earlier = doctests::square(0, 50);
        earlier->setGroups({"E"});
        ElementList out{earlier};
        // The caller's list is appended to, so the action has to tell its own copies from what was
        // there. earlier is at 0 and the copy of a at 1, and only the copy enters the document, t1
        // and the renaming of groups.
        f.doc->pushUndo(DocActions::duplicateWithToolpaths(f.doc.get(), {a}, false, true, true, out, shift));
        REQUIRE(out.size() == 2);
        CHECK(out[0] == earlier);
        CHECK(earlier->groups() == QStringList{"E"});
        CHECK_FALSE(f.doc->elements().contains(earlier));
        CHECK(f.t1->elementIds() == QStringList{a->id(), out[1]->id()});
    }
}

TEST_CASE("setSelection and nudgeSelected")
{
    ToolpathDoc f;
    auto a = f.add(0, 0), b = f.add(20, 0);

    // The first list is what undo selects and the second is what the push and each redo select.
    auto step = DocActions::setSelection({a}, {b});
    CHECK(step->name == "Set Selection");
    f.doc->pushUndo(step);
    CHECK(f.doc->selectedElements() == ElementList{b});
    f.doc->undo();
    CHECK(f.doc->selectedElements() == ElementList{a});
    f.doc->redo();
    CHECK(f.doc->selectedElements() == ElementList{b});

    f.doc->clearSelection();
    // With nothing selected there is no step to push, unlike duplicateSelected, which records one
    // even then.
    CHECK_FALSE(DocActions::nudgeSelected(f.doc.get(), QPointF(1, 0)));

    f.doc->setSelectedElements({a, b});
    const QRectF ra = boundsOf(a), rb = boundsOf(b);
    auto nudge = DocActions::nudgeSelected(f.doc.get(), QPointF(1, -2));
    REQUIRE(nudge);
    CHECK(nudge->name == "Change Geometry");
    f.doc->pushUndo(nudge);
    // The offset is added to both axes as given: a top left corner at (x, y) moves to (x + 1, y -
    // 2).
    CHECK(boundsOf(a).topLeft() == ra.topLeft() + QPointF(1, -2));
    CHECK(boundsOf(b).topLeft() == rb.topLeft() + QPointF(1, -2));
    f.doc->undo();
    CHECK(boundsOf(a) == ra);
    CHECK(f.doc->selectedElements() == ElementList{a, b});
}
