/*
 * Runs the LayerActions functions on a real document and checks what they do to the layer list,
 * the active layer, the selection, the elements and the toolpaths. Functions that build an undo
 * step leave the document alone until pushUndo runs the step, and give null when they refuse. The
 * cases push a step, then undo and often redo it, comparing layers through LayerFixture::state()
 * or record by record. moveLayer, applyLayerColor and selectAllOnLayer act at once, without
 * pushUndo. Elements carry their own layer record, so many checks look at both the document and
 * its elements.
 */
#include "actions/LayerActions.h"

#include "../document/docfixture.h"
#include "../toolpaths/mark_toolpath.h"

#include "toolpaths/ToolpathGroup.h"

using doctests::DocFixture;
using doctests::layerNamed;
using doctests::square;

namespace {

// Three layers a (active), b, c and one element on each of a and b, two on c.
struct LayerFixture : DocFixture
{
    LayerFixture() { fill(); }
    // A fresh start on the same document: making a document costs far more than emptying one.
    void refill()
    {
        doc->clear();
        fill();
    }
    // Expects a document without elements, as on() places each square by the number already there;
    // refill() therefore clears first. The members are assigned anew, so a test must read
    // identifiers and element pointers again after each refill.
    void fill()
    {
        a = layerNamed("a");
        b = layerNamed("b");
        c = layerNamed("c");
        // Set before setLayers, which gets copies of the records. The red of 10 lets the colour
        // case ask for the colour the layer already has.
        a.red = 10;
        doc->setLayers({a, b, c});
        doc->setActiveLayer(a.uuid);
        onA = on(a);
        onB = on(b);
        onC1 = on(c);
        onC2 = on(c);
    }
    std::shared_ptr<DocElementEx> on(const Layer& l)
    {
        // The squares stand in a row by count: the four of fill() get x = 0, 20, 40 and 60.
        auto e = square(doc->elements().size() * 20.0, 0);
        e->setLayer(l);
        doc->addElement(e);
        return e;
    }
    // "a* b(h) c(l)": names in order, * the active layer, h hidden, l locked.
    QString state() const
    {
        QStringList out;
        for (const Layer& l : doc->layers()) {
            // Both flags can stand together: hidden and locked gives (hl), shown and unlocked
            // gives no brackets.
            QString flags = QString(l.visible ? "" : "h") + (l.locked ? "l" : "");
            out.append(l.name + (l.uuid == doc->activeLayerId() ? "*" : "") +
                       (flags.isEmpty() ? "" : "(" + flags + ")"));
        }
        return out.join(" ");
    }
    // A change to these records reaches the document only when they are handed to setLayers again.
    // An undo in the document leaves them as they are, so they also serve as expected values.
    Layer a, b, c;
    std::shared_ptr<DocElementEx> onA, onB, onC1, onC2;
};

} // namespace

TEST_CASE("layer queries")
{
    LayerFixture f;
    CADDoc* d = f.doc.get();
    // The locked layer is shown but still not counted: of the three only a is both shown and
    // unlocked, hence 1.
    d->setLayers({f.a, layerNamed("locked", true, true), layerNamed("hidden", false)});
    CHECK(LayerActions::countVisibleLayers(d) == 1);

    QString id = "untouched";
    // The usable layer comes last, so the search has to pass over a hidden and a locked one before
    // it writes a's identifier.
    d->setLayers({layerNamed("h", false), layerNamed("l", true, true), f.a});
    CHECK(LayerActions::firstSelectableLayer(d, id));
    CHECK(id == f.a.uuid);

    // The document shows its active layer whatever the list says, so only an empty one has none.
    d->clear();
    id = "untouched";
    CHECK_FALSE(LayerActions::firstSelectableLayer(d, id));
    CHECK(id == "untouched");

    f.refill();
    // A third element on c, added after the others, checks that the list keeps document order.
    auto c3 = f.on(f.c);
    CHECK(LayerActions::elementsOnLayer(d, f.c.uuid) == CADDoc::ElementList{f.onC1, f.onC2, c3});
    CHECK(LayerActions::elementsOnLayer(d, "{none}").isEmpty());
}

TEST_CASE("layer actions: lock and show")
{
    enum Kind
    {
        Lock,
        Show
    };
    struct Case
    {
        const char* name;
        Kind kind;
        const char* layer; // a, b, c or "?" for an unknown identifier
        bool value;
        const char* after; // empty: no step
    };
    // A row whose wish is already met, or whose layer is unknown, gives no step. The rows for the
    // active layer show that hiding or locking it also hands the active mark to b.
    const Case cases[] = {
        {"lock an unlocked layer", Lock, "b", true, "a* b(l) c"},
        {"lock a locked layer", Lock, "c", true, ""},
        {"unlock an unlocked layer", Lock, "b", false, ""},
        {"lock an unknown layer", Lock, "?", true, ""},
        {"hide a visible layer", Show, "c", false, "a* b c(h)"},
        {"show a visible layer", Show, "c", true, ""},
        {"hide the active layer", Show, "a", false, "a(h) b* c"},
        {"lock the active layer", Lock, "a", true, "a(l) b* c"},
    };
    LayerFixture f;
    CADDoc* d = f.doc.get();
    for (const Case& c : cases) {
        CAPTURE(c.name);
        f.refill();
        // The only row that needs a layer locked beforehand. It is found by its name, so renaming
        // the row means changing this text too; otherwise c stays unlocked and a step is made.
        if (QString(c.name) == "lock a locked layer") {
            f.c.locked = true;
            d->setLayers({f.a, f.b, f.c});
        }
        const QString before = f.state();
        // Looked up inside the loop because refill() has just assigned a, b and c again.
        const QString id = QString(c.layer) == "a"   ? f.a.uuid
                           : QString(c.layer) == "b" ? f.b.uuid
                           : QString(c.layer) == "c" ? f.c.uuid
                                                     : QString("{unknown}");
        // With everything selected, the later check that the layer's elements are no longer
        // selected has something to prove.
        d->selectAll();
        const UndoActionPtr step = c.kind == Lock ? LayerActions::LockLayer(d, id, c.value)
                                                  : LayerActions::ShowLayer(d, id, c.value);
        if (QString(c.after).isEmpty()) {
            CHECK_FALSE(step);
            continue;
        }
        REQUIRE(step);
        CHECK(step->name == (c.kind == Lock ? "Lock Layer" : "Show Layer"));
        CHECK(f.state() == before); // making the step changes nothing
        d->pushUndo(step);
        CHECK(f.state() == c.after);
        // The layer's elements left the selection and carry the new record.
        for (const auto& e : d->elementsOnLayer(id)) {
            CHECK_FALSE(d->isSelected(e));
            CHECK(e->layer() == d->layer(id));
        }
        // One undo takes back the flag and the move of the active mark together: for "hide the
        // active layer" the state goes from a(h) b* c to a* b c.
        d->undo();
        CHECK(f.state() == before);
        d->redo();
        CHECK(f.state() == c.after);
    }
}

TEST_CASE("layer actions: hiding the last usable layer leaves it shown")
{
    LayerFixture f;
    CADDoc* d = f.doc.get();
    // With b hidden and c locked, a is the only layer that is both shown and unlocked, so no other
    // usable layer could take over as the active one.
    f.b.visible = false;
    f.c.locked = true;
    d->setLayers({f.a, f.b, f.c});
    REQUIRE(f.state() == "a* b(h) c(l)");
    d->pushUndo(LayerActions::ShowLayer(d, f.a.uuid, false));
    CHECK(f.state() == "a* b(h) c(l)");
    CHECK(LayerActions::countVisibleLayers(d) == 1);
    d->undo();
    CHECK(f.state() == "a* b(h) c(l)");
}

// The palette is walked by the number of layers present before the new one is made, and it wraps:
// 16 layers give Black again, just as none do.
TEST_CASE("layer actions: a new layer takes its colour from the count of layers")
{
    struct Case
    {
        int layers;
        const char* color;
    };
    const Case cases[] = {{0, "Black"}, {1, "Olive"}, {15, "Silver"}, {16, "Black"}};
    DocFixture f;
    CADDoc* d = f.doc.get();
    for (const Case& c : cases) {
        CAPTURE(c.layers);
        d->clear();
        std::vector<Layer> list;
        for (int i = 0; i < c.layers; ++i)
            list.push_back(layerNamed(QString("l%1").arg(i)));
        d->setLayers(list);
        const QString activeBefore = d->activeLayerId();
        const UndoActionPtr step = LayerActions::CreateLayer(d, "new");
        REQUIRE(step);
        CHECK(step->name == "Create Layer");
        d->pushUndo(step);
        REQUIRE(d->layers().size() == std::size_t(c.layers + 1));
        const Layer made = d->layers().back();
        // Stays -1 if the palette has no colour of that name, which makes the colour check fail
        // instead of passing by chance.
        int value = -1;
        for (const NamedColor& n : defaultLayerColors())
            if (n.name == c.color)
                value = n.value;
        CHECK(made.name == "new");
        // Packs the record the way the palette stores its values: red 1, green 2, blue 3 would
        // give 65536 + 512 + 3 = 66051.
        CHECK(made.red * 65536 + made.green * 256 + made.blue == value);
        CHECK(made.visible);
        CHECK_FALSE(made.locked);
        CHECK_FALSE(made.uuid.isEmpty());
        // A new layer does not become the active one when there were layers before. Starting from
        // none, the active identifier is not compared.
        if (c.layers > 0)
            CHECK(d->activeLayerId() == activeBefore);
        d->undo();
        CHECK(d->layers().size() ==
              std::size_t(c.layers == 0 ? 1 : c.layers)); // an empty list is not applied
    }
}

TEST_CASE("layer actions: names are taken as given")
{
    LayerFixture f;
    CADDoc* d = f.doc.get();
    d->pushUndo(LayerActions::CreateLayer(d, ""));
    d->pushUndo(LayerActions::CreateLayer(d, "a"));
    // The empty name prints as nothing between two separators, hence the two spaces. The second a
    // shows that a name may repeat; only the identifier tells the layers apart.
    CHECK(f.state() == "a* b c  a");
}

TEST_CASE("layer actions: deleting a layer")
{
    // With a single layer the answer is null even for an unknown identifier, while the last
    // subcase gets a step for the same identifier when three layers exist.
    SUBCASE("the last layer never goes")
    {
        LayerFixture f;
        CADDoc* d = f.doc.get();
        d->setLayers({f.a});
        CHECK_FALSE(LayerActions::DeleteLayer(d, f.a.uuid));
        CHECK_FALSE(LayerActions::DeleteLayer(d, "{unknown}"));
    }
    SUBCASE("the layer goes with its elements and comes back with them")
    {
        LayerFixture f;
        CADDoc* d = f.doc.get();
        // An unusual colour and the lock make c differ from a freshly made layer, so the
        // comparison with the old list after undo proves that the whole record came back.
        f.c.red = 7;
        f.c.locked = true;
        d->setLayers({f.a, f.b, f.c});
        const std::vector<Layer> before = d->layers();
        const UndoActionPtr step = LayerActions::DeleteLayer(d, f.c.uuid);
        REQUIRE(step);
        CHECK(step->name == "Delete Layer");
        CHECK(d->elements().size() == 4);
        d->pushUndo(step);
        CHECK(f.state() == "a* b");
        CHECK(d->elements() == CADDoc::ElementList{f.onA, f.onB});
        d->undo();
        CHECK(d->layers() == before);
        CHECK(d->elements().size() == 4);
        CHECK(d->elementsOnLayer(f.c.uuid) == CADDoc::ElementList{f.onC1, f.onC2});
        CHECK(f.onC1->layer() == before[2]);
    }
    SUBCASE("deleting the active layer")
    {
        LayerFixture f;
        CADDoc* d = f.doc.get();
        // b starts hidden so that its promotion to active layer has to show it. The undo must hide
        // it again, as well as bring a back as the active layer.
        f.b.visible = false;
        d->setLayers({f.a, f.b, f.c});
        d->pushUndo(LayerActions::DeleteLayer(d, f.a.uuid));
        CHECK(f.state() == "b* c"); // the first remaining, shown
        d->undo();
        CHECK(f.state() == "a* b(h) c");
        CHECK(d->activeLayerId() == f.a.uuid);
    }
    SUBCASE("an unknown identifier makes a step that changes no layer")
    {
        LayerFixture f;
        CADDoc* d = f.doc.get();
        const UndoActionPtr step = LayerActions::DeleteLayer(d, "{unknown}");
        REQUIRE(step);
        d->pushUndo(step);
        CHECK(f.state() == "a* b c");
        CHECK(d->elements().size() == 4);
    }
}

TEST_CASE("layer actions: undoing Delete Layer gives the elements back to their toolpaths")
{
    using fixture::MarkToolpath;
    LayerFixture f;
    CADDoc* d = f.doc.get();
    auto t0 = MarkToolpath::create(d, "t0");
    auto t1 = MarkToolpath::create(d, "t1");
    auto t2 = MarkToolpath::create(d, "t2");
    auto g = ToolpathGroup::create(d);
    for (const auto& t : {t0, t1, t2})
        g->addToolpath(t);
    d->toolpathManager().addGroup(g);
    // Three situations in one group: t0 loses one of its two elements, t1 loses both, and t2 uses
    // nothing on c and must stay as it is.
    t0->setElementIds({f.onC1->id(), f.onA->id()});
    t1->setElementIds({f.onC1->id(), f.onC2->id()});
    t2->setElementIds({f.onB->id()});

    d->pushUndo(LayerActions::DeleteLayer(d, f.c.uuid));
    CHECK(t0->elementIds() == QStringList{f.onA->id()});
    CHECK(t1->elementIds().isEmpty());
    d->undo();
    // Both sides are sorted because only the set of identifiers is checked, not the order in which
    // undo puts them back into a toolpath.
    QStringList ids0 = t0->elementIds(), ids1 = t1->elementIds();
    ids0.sort();
    ids1.sort();
    QStringList want0{f.onC1->id(), f.onA->id()}, want1{f.onC1->id(), f.onC2->id()};
    want0.sort();
    want1.sort();
    CHECK(ids0 == want0);
    CHECK(ids1 == want1);
    CHECK(t2->elementIds() == QStringList{f.onB->id()});
    // A second round shows that the step can take the elements from the toolpaths and return them
    // more than once.
    d->redo();
    CHECK(t1->elementIds().isEmpty());
    d->undo();
    CHECK(t1->elementIds().size() == 2);
}

TEST_CASE("layer actions: colour")
{
    LayerFixture f;
    CADDoc* d = f.doc.get();
    CHECK_FALSE(LayerActions::SetLayerColor(d, "{unknown}", 1, 2, 3));

    // The present colour still makes a step, and nothing moves either way.
    const UndoActionPtr same = LayerActions::SetLayerColor(d, f.a.uuid, 10, 0, 0);
    REQUIRE(same);
    CHECK(same->name == "Set Layer Color");
    d->pushUndo(same);
    CHECK(d->layer(f.a.uuid).red == 10);
    d->undo();
    CHECK(d->layer(f.a.uuid).red == 10);

    d->pushUndo(LayerActions::SetLayerColor(d, f.c.uuid, 1, 2, 3));
    const Layer now = d->layer(f.c.uuid);
    CHECK((now.red == 1 && now.green == 2 && now.blue == 3));
    // The elements must get the new colour in their own records as well as the list. The one on b
    // keeps its record, so the change stays within the layer.
    CHECK(f.onC1->layer() == now);
    CHECK(f.onC2->layer() == now);
    CHECK(f.onB->layer() == d->layer(f.b.uuid));
    d->undo();
    // f.c was never touched here, so it still holds the record from before the step.
    CHECK(d->layer(f.c.uuid) == f.c);
    CHECK(f.onC2->layer() == f.c);

    // Applying to a layer that has gone meanwhile does nothing.
    const std::vector<Layer> before = d->layers();
    LayerActions::applyLayerColor(d, "{unknown}", 5, 5, 5);
    CHECK(d->layers() == before);
}

TEST_CASE("layer actions: moving the selection to a layer")
{
    struct Case
    {
        const char* name;
        bool visible;
        bool locked;
        bool staysSelected;
    };
    const Case cases[] = {
        {"to a usable layer", true, false, true},
        {"to a hidden layer", false, false, false},
        {"to a locked layer", true, true, false},
    };
    LayerFixture f;
    CADDoc* d = f.doc.get();
    for (const Case& c : cases) {
        CAPTURE(c.name);
        f.refill();
        Layer target = layerNamed("target", c.visible, c.locked);
        d->setLayers({f.a, f.b, f.c, target});
        // Read back from the document, so the elements are compared with the record it really
        // holds.
        target = d->layer(target.uuid);
        // The three come from three different situations: a and b lose their only element, c keeps
        // onC2. Undo therefore has to remember a separate old layer for each element.
        d->setSelectedElements({f.onA, f.onC1, f.onB});
        const UndoActionPtr step = LayerActions::MoveSelectedToLayer(d, target.uuid);
        REQUIRE(step);
        CHECK(step->name == "Move Selected to Layer");
        d->pushUndo(step);
        for (const auto& e : {f.onA, f.onC1, f.onB}) {
            CHECK(e->layer() == target);
            // Elements that land on a hidden or locked layer drop out of the selection; on a
            // usable one they stay selected.
            CHECK(d->isSelected(e) == c.staysSelected);
        }
        CHECK(f.onC2->layer() == f.c);
        d->undo();
        CHECK(f.onA->layer() == f.a);
        CHECK(f.onB->layer() == f.b);
        CHECK(f.onC1->layer() == f.c);
        d->redo();
        CHECK(f.onB->layer() == target);
    }

    f.refill();
    d->clearSelection();
    CHECK_FALSE(LayerActions::MoveSelectedToLayer(d, f.b.uuid));
    d->setSelectedElements({f.onA});
    CHECK_FALSE(LayerActions::MoveSelectedToLayer(d, "{unknown}"));
}

TEST_CASE("layer actions: renaming")
{
    LayerFixture f;
    CADDoc* d = f.doc.get();
    CHECK_FALSE(LayerActions::SetLayerName(d, "{unknown}", "x"));
    // An ordinary name, an empty one and one already used by another layer are all accepted, and
    // the elements' records follow each change and its undo.
    for (const QString& name : {QString("renamed"), QString(), QString("a")}) {
        CAPTURE(name);
        const UndoActionPtr step = LayerActions::SetLayerName(d, f.c.uuid, name);
        REQUIRE(step);
        CHECK(step->name == "Set Layer Name");
        d->pushUndo(step);
        CHECK(d->layer(f.c.uuid).name == name);
        CHECK(f.onC1->layer().name == name);
        d->undo();
        CHECK(d->layer(f.c.uuid).name == "c");
        CHECK(f.onC1->layer().name == "c");
    }
}

TEST_CASE("layer actions: the active layer")
{
    LayerFixture f;
    CADDoc* d = f.doc.get();
    CHECK_FALSE(LayerActions::SetActivelayer(d, f.a.uuid));
    CHECK_FALSE(LayerActions::SetActivelayer(d, "{unknown}"));
    f.c.visible = false;
    f.c.locked = true;
    d->setLayers({f.a, f.b, f.c});
    // Choosing a hidden and locked layer is allowed: the step shows and unlocks it while making it
    // active. Undo returns only the active mark, unlike undoing the deletion of an active layer.
    const UndoActionPtr step = LayerActions::SetActivelayer(d, f.c.uuid);
    REQUIRE(step);
    CHECK(step->name == "Set Active Layer");
    d->pushUndo(step);
    CHECK(f.state() == "a b c*");
    d->undo();
    CHECK(f.state() == "a* b c"); // shown and unlocked for good
}

TEST_CASE("layer actions: reordering")
{
    LayerFixture f;
    CADDoc* d = f.doc.get();
    // The list may only change the order: one layer too few or one too many is refused.
    CHECK_FALSE(LayerActions::SetLayers(d, {f.a, f.b}));
    CHECK_FALSE(LayerActions::SetLayers(d, {f.a, f.b, f.c, layerNamed("d")}));
    const UndoActionPtr step = LayerActions::SetLayers(d, {f.c, f.a, f.b});
    REQUIRE(step);
    CHECK(step->name == "Set Layers");
    d->pushUndo(step);
    CHECK(f.state() == "c a* b");
    d->undo();
    CHECK(f.state() == "a* b c");

    struct Move
    {
        const char* layer;
        bool up;
        bool moved;
        const char* after;
    };
    // Up means towards the front of the list. Moving a up or c down has nowhere to go and returns
    // false. The star travels with a, because the active layer is held by identifier and not by
    // position.
    const Move moves[] = {
        {"a", true, false, "a* b c"}, {"c", false, false, "a* b c"}, {"b", true, true, "b a* c"},
        {"b", false, true, "a* c b"}, {"a", false, true, "b a* c"},  {"?", true, false, "a* b c"},
    };
    LayerFixture g;
    for (const Move& m : moves) {
        CAPTURE(m.layer);
        CAPTURE(m.up);
        g.refill();
        const QString id = QString(m.layer) == "a"   ? g.a.uuid
                           : QString(m.layer) == "b" ? g.b.uuid
                           : QString(m.layer) == "c" ? g.c.uuid
                                                     : QString("{unknown}");
        // moveLayer changes the order directly, so the length of the undo list must be the same
        // afterwards, even when the layer did move.
        const int undoDepth = g.doc->undoStack().undoList().size();
        CHECK(LayerActions::moveLayer(g.doc.get(), id, m.up) == m.moved);
        CHECK(g.state() == m.after);
        CHECK(g.doc->undoStack().undoList().size() == undoDepth);
    }
    g.refill();
    g.doc->setLayers({g.a});
    CHECK_FALSE(LayerActions::moveLayer(g.doc.get(), g.a.uuid, false));
}

TEST_CASE("layer actions: selecting all on a layer")
{
    LayerFixture f;
    CADDoc* d = f.doc.get();
    d->setSelectedElements({f.onA});
    CHECK(LayerActions::selectAllOnLayer(d, f.c.uuid));
    // onA was selected before and remains: the layer's elements are added to the selection instead
    // of replacing it.
    CHECK(d->selectedElements() == CADDoc::ElementList{f.onA, f.onC1, f.onC2});
    CHECK_FALSE(LayerActions::selectAllOnLayer(d, "{unknown}"));

    LayerFixture g;
    CADDoc* e = g.doc.get();
    // One round with b hidden, one with b locked. In both the call fails and leaves the earlier
    // selection as it was.
    for (bool hidden : {true, false}) {
        CAPTURE(hidden);
        g.refill();
        (hidden ? g.b.visible : g.b.locked) = hidden ? false : true;
        e->setLayers({g.a, g.b, g.c});
        e->setSelectedElements({g.onA});
        CHECK_FALSE(LayerActions::selectAllOnLayer(e, g.b.uuid));
        CHECK(e->selectedElements() == CADDoc::ElementList{g.onA});
    }

    g.refill();
    // From here on the layer itself is usable but holds no element, first because all were
    // removed, then because it is new. Both give false.
    e->removeElement(e->elements());
    CHECK_FALSE(LayerActions::selectAllOnLayer(e, g.a.uuid));
    Layer bare = layerNamed("bare");
    f.doc->setLayers({f.a, f.b, f.c, bare});
    CHECK_FALSE(LayerActions::selectAllOnLayer(d, bare.uuid));
}
