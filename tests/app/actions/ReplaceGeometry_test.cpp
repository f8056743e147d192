/*
 * Checks the undo steps that swap the geometry of elements: given shapes, shapes computed by a
 * function, moves, splits into several elements, and changes already made by a drag. Building a
 * step leaves the geometry as it is; pushUndo applies it, and undo and redo swap between old and
 * new shapes. Shapes are mostly compared as objects, so an equal copy would not do.
 * GeometrySignals counts the change signals for each element, which shows when a swap really
 * touched it. The last case covers the helpers that sort elements into groups and give them a
 * common group.
 */
#include "actions/GeometryReplacement.h"
#include "actions/ReplaceGeometry.h"
#include "canvas/DocScene.h"

#include "actionfixture.h"

#include "cad2d/CircleGeometry.h"

using namespace actiontests;
using doctests::square;

namespace {

ElementGeometryPtr circleAt(double x)
{
    return CircleGeometry::create(x, 0, 1);
}

} // namespace

TEST_CASE("change geometry: one element swaps back and forth without touching the rest")
{
    ToolpathDoc f;
    auto e = f.add(0, 0);
    f.t1->addElement(e);
    e->setGroups({"g"});
    f.doc->setSelectedElements({e});
    const auto old = e->geometry();
    const auto next = circleAt(50);
    GeometrySignals probe({e});

    auto step = createReplaceGeometryAction(e, next);
    REQUIRE(step);
    CHECK(step->name == "Change Geometry");
    CHECK(e->geometry() == old); // made, not run
    f.doc->pushUndo(step);
    CHECK(e->geometry() == next);
    f.doc->undo();
    CHECK(e->geometry() == old);
    f.doc->redo();
    CHECK(e->geometry() == next);
    // One signal each for push, undo and redo; building the step sends none.
    CHECK(probe.of(e) == 3);
    CHECK(e->groups() == QStringList{"g"});
    CHECK(f.doc->isSelected(e));
    CHECK(f.t1->elementIds() == QStringList{e->id()});
    CHECK(f.doc->elements().indexOf(e) == 0);
}

TEST_CASE("change geometry: the same geometry object is no change")
{
    ToolpathDoc f;
    auto a = f.add(0, 0);
    auto b = f.add(20, 0);
    GeometrySignals probe({a, b});
    // a is given the object it already has. It must be left out on every run, so its count stays 0
    // while b reaches 3.
    const auto bNew = circleAt(9);
    // a keeps its own object, b changes: only b probe, on push, undo and redo.
    f.doc->pushUndo(createReplaceGeometryAction(ReplaceElementList{a, b}, GeometryList{a->geometry(), bNew}));
    f.doc->undo();
    f.doc->redo();
    CHECK(probe.of(a) == 0);
    CHECK(probe.of(b) == 3);
    f.doc->pushUndo(createReplaceGeometryAction(a, a->geometry()));
    f.doc->undo();
    CHECK(probe.of(a) == 0);
}

TEST_CASE("change geometry: every list overload over the same pair")
{
    // Each overload applied to the same two elements must give the same redo and undo states.
    using Build = std::function<UndoActionPtr(const ReplaceElementList&, const GeometryList&)>;
    // Each entry wraps one overload behind the same signature, so the loop below can run the same
    // checks on all of them.
    const std::vector<std::pair<const char*, Build>> overloads = {
        {"list of geometries", [](const ReplaceElementList& l,
                                  const GeometryList& g) { return createReplaceGeometryAction(l, g); }},
        {"triples",
         [](const ReplaceElementList& l, const GeometryList& g) {
             std::vector<GeometryReplacement> t;
             for (int i = 0; i < l.size(); ++i)
                 t.emplace_back(l[i], l[i]->geometry(), g[size_t(i)]);
             return createReplaceGeometryAction(t);
         }},
        {"function",
         [](const ReplaceElementList& l, const GeometryList& g) {
             // The function ignores its argument and hands out the new shapes by call number,
             // which works only if it is called in list order. The counter is shared so that
             // copies of the function go on counting together.
             auto calls = std::make_shared<int>(0);
             auto step = createReplaceGeometryAction(
                 l, [g, calls](ElementGeometryPtr) { return g[size_t((*calls)++)]; });
             CHECK(*calls == l.size()); // once per element, at creation
             return step;
         }},
    };
    ToolpathDoc f;
    for (const auto& o : overloads) {
        CAPTURE(std::string(o.first));
        auto a = f.add(0, 0);
        auto b = f.add(20, 0);
        const auto oldA = a->geometry(), oldB = b->geometry();
        const GeometryList next{circleAt(1), circleAt(2)};
        auto step = o.second({a, b}, next);
        REQUIRE(step);
        CHECK(step->name == "Change Geometry");
        f.doc->pushUndo(step);
        CHECK((a->geometry() == next[0] && b->geometry() == next[1]));
        f.doc->undo();
        CHECK((a->geometry() == oldA && b->geometry() == oldB));
        f.doc->redo();
        CHECK((a->geometry() == next[0] && b->geometry() == next[1]));
    }
}

TEST_CASE("change geometry: empty entries")
{
    ToolpathDoc f;
    auto a = f.add(0, 0), b = f.add(20, 0), c = f.add(40, 0);
    const auto before = a->geometry();
    // Three elements with two shapes make no valid pairing, so no step is built and nothing is
    // changed in part.
    CHECK_FALSE(
        createReplaceGeometryAction(ReplaceElementList{a, b, c}, GeometryList{circleAt(1), circleAt(2)}));
    CHECK_FALSE(createReplaceGeometryAction(a, GeometryList{}));
    // An unset transform is no step rather than a throw through the event loop.
    CHECK_FALSE(createReplaceGeometryAction(ReplaceElementList{a}, GeometryTransform()));
    CHECK(a->geometry() == before);
    CHECK_FALSE(f.doc->canUndo());
}

TEST_CASE("move: the first redo makes the shapes, and the very same ones come back")
{
    ToolpathDoc f;
    auto a = f.add(0, 0), b = f.add(20, 0);
    const auto a0 = a->geometry(), b0 = b->geometry();
    GeometrySignals probe({a, b});
    // The gap is passed over; b is listed twice and moves twice.
    auto step = createTranslateGeometryAction(ReplaceElementList{a, nullptr, b, b}, 5000, 0);
    REQUIRE(step);
    CHECK(step->name == "Change Geometry");
    CHECK(a->geometry() == a0); // made, not run
    f.doc->pushUndo(step);
    const auto a1 = a->geometry(), b2 = b->geometry();
    CHECK(a1->boundingRect() == a0->boundingRect().translated(5000, 0));
    // The second entry for b starts from the result of the first: 5000 + 5000 = 10000.
    CHECK(b2->boundingRect() == b0->boundingRect().translated(10000, 0));

    // The canvas shows the moved shape at once, and its index finds it there, not where it was.
    DocScene* scene = f.doc->scene();
    ElementItem* item = scene->findElementItem(a);
    REQUIRE(item);
    CHECK(item->workingGeometry() == a1);
    // Looks up items by bounding rectangle in a 1 by 1 window, so a stale scene index would still
    // report the item at its old place.
    const auto itemsAt = [scene](double x, double y) {
        return scene->items(QRectF(x, y, 1, 1), Qt::IntersectsItemBoundingRect);
    };
    CHECK(itemsAt(5005, 5).contains(item));
    CHECK_FALSE(itemsAt(5, 5).contains(item));

    f.doc->undo();
    CHECK(a->geometry() == a0);
    CHECK(b->geometry() == b0);
    CHECK(item->workingGeometry() == a0);
    CHECK(itemsAt(5, 5).contains(item));
    f.doc->redo();
    // Redo does not compute the move again; the shapes made by the first run are used once more.
    CHECK(a->geometry() == a1);
    CHECK(b->geometry() == b2);
    CHECK(probe.of(a) == 3);
    // Two entries for b, each sending a signal on push, undo and redo: 2 * 3 = 6.
    CHECK(probe.of(b) == 6);

    CHECK_FALSE(createTranslateGeometryAction(ReplaceElementList{}, 1, 0));
    CHECK_FALSE(createTranslateGeometryAction(ReplaceElementList{nullptr}, 1, 0));
}

TEST_CASE("change geometry: an element listed twice ends with its later entry")
{
    ToolpathDoc f;
    auto a = f.add(0, 0);
    const auto g0 = a->geometry(), g1 = circleAt(1), g2 = circleAt(2);
    // Triples carry their own old sides, so undo also ends with the later one.
    f.doc->pushUndo(
        createReplaceGeometryAction(std::vector<GeometryReplacement>{{a, circleAt(7), g1}, {a, g0, g2}}));
    CHECK(a->geometry() == g2);
    f.doc->undo();
    CHECK(a->geometry() == g0);
    f.doc->redo();
    CHECK(a->geometry() == g2);

    auto b = f.add(30, 0);
    const auto h0 = b->geometry();
    f.doc->pushUndo(createReplaceGeometryAction(ReplaceElementList{b, b}, GeometryList{g1, g2}));
    CHECK(b->geometry() == g2);
    f.doc->undo();
    CHECK(b->geometry() == h0);
}

TEST_CASE("change geometry: one grouped element split into three pieces")
{
    ToolpathDoc f;
    Layer cut;
    cut.name = "Cut";
    f.doc->setLayers({Layer(QString()), cut});
    auto e = f.add(0, 0);
    e->setGroups({"G"});
    f.t1->addElement(e);
    // The active layer is set before the step is built, since the new pieces are expected on it.
    f.doc->setActiveLayer(cut.uuid);
    const auto old = e->geometry();
    const GeometryList pieces{circleAt(1), circleAt(2), circleAt(3)};

    auto step = createReplaceGeometryAction(e, pieces);
    REQUIRE(step);
    CHECK(f.doc->elements().size() == 1); // pieces are made now but added by the push
    f.doc->pushUndo(step);
    const auto all = f.doc->elements();
    REQUIRE(all.size() == 3);
    CHECK(all[0] == e);
    // The first piece goes to the existing element, which keeps its identifier, group and place in
    // the toolpath. The other two are new elements on the active layer, without group, toolpath or
    // selection.
    CHECK(e->geometry() == pieces[0]);
    CHECK(e->groups() == QStringList{"G"});
    CHECK(f.t1->elementIds() == QStringList{e->id()});
    // Kept to show that redo adds the same two elements again under their old identifiers.
    const QStringList pieceIds{all[1]->id(), all[2]->id()};
    for (int i = 1; i <= 2; ++i) {
        CHECK(all[i]->geometry() == pieces[size_t(i)]);
        CHECK(all[i]->id() != e->id());
        CHECK(all[i]->groups().isEmpty());
        CHECK(all[i]->layer().uuid == cut.uuid);
        CHECK(f.doc->toolpathManager().toolpathsUsingElement(all[i]).isEmpty());
        CHECK_FALSE(f.doc->isSelected(all[i]));
    }

    f.doc->undo();
    CHECK(f.doc->elements() == QVector<std::shared_ptr<DocElementEx>>{e});
    CHECK(e->geometry() == old);
    f.doc->redo();
    CHECK(ids(f.doc->elements()).mid(1) == pieceIds);
    CHECK(e->geometry() == pieces[0]);

    // One geometry in the list is the plain swap: no new element.
    f.doc->pushUndo(createReplaceGeometryAction(e, GeometryList{circleAt(5)}));
    CHECK(f.doc->elements().size() == 3);
}

TEST_CASE("replace geometry: given and already made changes")
{
    ToolpathDoc f;
    auto a = f.add(0, 0), b = f.add(20, 0);
    const auto oldA = a->geometry(), oldB = b->geometry();
    const auto newA = circleAt(1), newB = circleAt(2);
    GeometrySignals probe({a, b});

    {
        INFO("no step for a count that differs or no elements");
        CHECK_FALSE(DocActions::replaceGeometry({a, b}, {newA}));
        CHECK_FALSE(DocActions::alreadyReplacedGeometry({a, b}, {newA}));
        CHECK_FALSE(DocActions::replaceGeometry({}, {}));
        CHECK((a->geometry() == oldA && probe.total() == 0));
    }
    {
        INFO("replaceGeometry");
        auto step = DocActions::replaceGeometry({a, b}, {newA, newB});
        REQUIRE(step);
        CHECK(step->name == "Replace Geometry");
        f.doc->pushUndo(step);
        CHECK((a->geometry() == newA && b->geometry() == newB));
        CHECK((probe.of(a) == 1 && probe.of(b) == 1));
        f.doc->undo();
        CHECK((a->geometry() == oldA && b->geometry() == oldB));
        f.doc->redo();
        CHECK((a->geometry() == newA && b->geometry() == newB));
        // Leaves both elements with their old shapes, which the next block needs as its starting
        // point.
        f.doc->undo();
    }
    {
        INFO("alreadyReplacedGeometry after a drag");
        a->setGeometry(newA);
        b->setGeometry(newB);
        const int afterDrag = probe.total();
        // Here the list holds the old shapes; the new ones are those the elements have at this
        // moment. The drag must therefore be finished before the step is built.
        auto step = DocActions::alreadyReplacedGeometry({a, b}, {oldA, oldB});
        REQUIRE(step);
        CHECK(step->name == "Replace Geometry");
        f.doc->pushUndo(step);
        // The push sends no further signal, because the elements already show the new shapes. A
        // later redo, after an undo, does have to set them.
        CHECK(probe.total() == afterDrag);
        CHECK((a->geometry() == newA && b->geometry() == newB));
        f.doc->undo();
        CHECK((a->geometry() == oldA && b->geometry() == oldB));
        f.doc->redo();
        CHECK((a->geometry() == newA && b->geometry() == newB));
    }
}
TEST_CASE("splitIntoGroups and groupElementsWithNewId")
{
    auto make = [](const QStringList& groups) {
        auto e = square(0, 0);
        e->setGroups(groups);
        return e;
    };
    auto e1 = make({}), e2 = make({"g1", "G"}), e3 = make({}), e4 = make({"G"}), e5 = make({"H"});
    std::vector<ReplaceElementList> units{{e1}}; // cleared first
    const ReplaceElementList input{e1, e2, e3, e4, e5};
    splitIntoGroups(input, units);
    // Elements without a group come first, each alone and in input order. The grouped ones follow
    // as if seeds were taken from the end: e5 stands alone in H, then e4 leads G and draws in e2,
    // which lists G after g1.
    const std::vector<ReplaceElementList> expected{{e1}, {e3}, {e5}, {e4, e2}};
    CHECK(units == expected);
    CHECK(input == ReplaceElementList{e1, e2, e3, e4, e5});

    // The seed leads its unit, the others follow in input order.
    auto a = make({"K"}), b = make({"x", "K"}), c = make({"K"});
    splitIntoGroups({a, b, c}, units);
    CHECK(units == std::vector<ReplaceElementList>{{c, a, b}});
    splitIntoGroups({}, units);
    CHECK(units.empty());

    auto single = make({});
    // A single element gets no group, since there is nothing to join it with.
    groupElementsWithNewId({single});
    CHECK(single->groups().isEmpty());
    auto p = make({}), q = make({}), r = make({"G"});
    groupElementsWithNewId({p, q});
    REQUIRE(p->groups().size() == 1);
    CHECK(q->groups() == p->groups());
    CHECK(p->groups()[0] != "G");
    // The new identifier is appended after the groups an element already has, and each call makes
    // a different one, so r ends with G followed by a group that p and q do not share.
    groupElementsWithNewId({r, make({})});
    REQUIRE(r->groups().size() == 2);
    CHECK(r->groups()[0] == "G");
    CHECK(r->groups()[1] != p->groups()[0]);
}
